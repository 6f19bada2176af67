// The account in the page: header, sign in dialog in both ways, account and catalogue loads,
// expiry, refresh and sign out.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { aufgeschoben, leeren, mitSeite, rein, startAntwort } from './hilfe.mjs';

const KONTO = {
  name: 'Lovelace', vorname: 'Ada', mail: 'ada@example.org',
  links: { de: { profil: 'http://127.0.0.1:9/profil', passwort: 'http://127.0.0.1:9/pw' }, en: {} },
};

function befehle(seite, name) {
  return seite.aufrufe.filter((a) => a.befehl === name);
}

function tippen(seite, auswahl, text) {
  seite.$(auswahl).value = text;
}

function absenden(seite) {
  seite.$('#fenster form[data-form="anmelden"]').dispatchEvent(
    new seite.window.Event('submit', { bubbles: true, cancelable: true }));
}

describe('signed out', () => {
  test('the library welcomes and the header offers theme and sign in', () =>
    mitSeite({}, (seite) => {
      const kopf = seite.$$('#kopf > button').map((b) => b.dataset.tun);
      assert.deepEqual(kopf, ['design', 'anmelden']);
      const block = seite.$('#haupt .leerstand');
      assert.equal(block.querySelector('h2').textContent, 'Willkommen beim Tarnwick Launcher');
      assert.ok(block.querySelector('.knoepfe button.knopf.knopf-dunkel.knopf-gross[data-tun="anmelden"]'));
    }));

  test('the sign in dialog: its form, its links and the two providers', () =>
    mitSeite({}, (seite) => {
      seite.klicke('#haupt [data-tun="anmelden"]');
      const box = seite.$('#fenster .dialog');
      assert.equal(box.querySelector('h2').textContent, 'Anmelden');
      assert.ok(box.querySelector('button.zu[data-tun="zu"]'));
      const mail = box.querySelector('input[name="mail"]');
      assert.deepEqual([mail.type, mail.getAttribute('autocomplete'), mail.maxLength, mail.required],
        ['email', 'username', 190, true]);
      const passwort = box.querySelector('input[name="passwort"]');
      assert.deepEqual([passwort.type, passwort.getAttribute('autocomplete'), passwort.required],
        ['password', 'current-password', true]);
      assert.equal(seite.document.activeElement, mail, 'the first field takes the focus');
      assert.equal(box.querySelector('button[type="submit"]').textContent, 'Anmelden');
      assert.deepEqual(seite.$$('#fenster [data-tun="seite"]').map((b) => b.dataset.wert), ['passwort', 'registrieren']);
      const anbieter = seite.$$('#fenster .anbieter button');
      assert.deepEqual(anbieter.map((b) => [b.dataset.wert, b.disabled]), [['steam', false], ['google', false]]);
      assert.equal(anbieter[0].querySelector('.feld-steam img').getAttribute('src'), 'assets/steam-symbol.svg');
      assert.equal(anbieter[1].querySelector('img').getAttribute('width'), '20');
    }));

  test('the server status closes a provider that it switches off', () =>
    mitSeite({ antworten: { server_stand: { ok: true, steam: false } } }, (seite) => {
      seite.klicke('[data-tun="anmelden"]');
      const [steam, google] = seite.$$('#fenster .anbieter button');
      assert.equal(steam.disabled, true);
      assert.equal(steam.title, 'Zurzeit nicht verfügbar');
      assert.equal(google.disabled, false);
      assert.equal(google.hasAttribute('title'), false);
      seite.klicke('#fenster .anbieter-steam span');
      assert.equal(befehle(seite, 'anmelden_browser').length, 0);
    }));
});

describe('sign in with mail and password', () => {
  test('the typed mail and password go to the core; afterwards the library loads and the account', () => {
    const antwort = aufgeschoben();
    return mitSeite({
      antworten: { anmelden: () => antwort.versprechen, konto: { angemeldet: true, konto: KONTO, offline: false } },
    }, async (seite) => {
      const bibliothek = seite.ersetze('ladeBibliothek', () => Promise.resolve());
      const leeren1 = seite.ersetze('supportLeeren');
      const shop = seite.ersetze('shopKontoLeeren');
      seite.klicke('[data-tun="anmelden"]');
      tippen(seite, '#fenster [name="mail"]', 'Ada@Example.org');
      tippen(seite, '#fenster [name="passwort"]', ' geheim ');
      absenden(seite);
      await leeren();
      assert.deepEqual(rein(befehle(seite, 'anmelden')[0].werte), { mail: 'Ada@Example.org', passwort: ' geheim ' });
      assert.equal(seite.$('#fenster button[type="submit"]').disabled, true);
      assert.equal(seite.$('#fenster [name="mail"]').value, 'Ada@Example.org');

      antwort.erfuellen(KONTO);
      await leeren();
      assert.equal(seite.S.angemeldet, true);
      assert.equal(seite.S.fenster, null);
      assert.equal(seite.$('#fenster .dialog'), null);
      assert.deepEqual(rein(bibliothek), [[false]]);
      assert.deepEqual([leeren1.length, shop.length], [1, 1]);
      assert.equal(befehle(seite, 'konto').length, 1, 'the account follows the library');
      assert.match(seite.$('#kopf .konto > button').textContent, /Mein Konto/);
    });
  });

  test('a refused sign in keeps the mail, empties and focuses the password and shows the server\'s text', () =>
    mitSeite({
      antworten: { anmelden: () => { throw { code: 'falsch', text: 'Mail oder Passwort stimmen nicht.', wert: 401 }; } },
    }, async (seite) => {
      seite.klicke('[data-tun="anmelden"]');
      tippen(seite, '#fenster [name="mail"]', 'ada@example.org');
      tippen(seite, '#fenster [name="passwort"]', 'falsch');
      absenden(seite);
      await leeren();
      assert.equal(seite.$('#fenster [name="mail"]').value, 'ada@example.org');
      assert.equal(seite.$('#fenster [name="passwort"]').value, '');
      assert.equal(seite.document.activeElement, seite.$('#fenster [name="passwort"]'));
      const zeile = seite.$('#fenster .fehler');
      assert.equal(zeile.textContent, 'Mail oder Passwort stimmen nicht.');
      assert.equal(zeile.getAttribute('role'), 'alert');
      assert.equal(seite.$('#fenster button[type="submit"]').disabled, false);
      assert.equal(seite.S.angemeldet, false);
      assert.equal(seite.$$('#meldungen .meldung').length, 0, 'no message beside the dialog');
    }));

  test('the server\'s own wording of a refusal shows whatever its code; the core\'s codes show the page\'s texts', async () => {
    const FAELLE = [
      [{ code: 'unbestaetigt', text: 'Bitte bestätige zuerst deine Mailadresse.', wert: 403 }, 'Bitte bestätige zuerst deine Mailadresse.'],
      [{ code: 'gebremst', text: 'Zu viele Versuche.', wert: 429 }, 'Zu viele Versuche.'],
      [{ code: 'unbestaetigt', text: '', wert: 403 }, 'Das hat leider nicht geklappt.'],
      [{ code: 'server', text: 'Status 502', wert: 502 }, 'Der Server hat unerwartet geantwortet. Bitte versuch es später noch einmal.'],
      [{ code: 'tresor', text: 'Secret Service: locked', wert: null }, 'Die Anmeldung ließ sich nicht in Windows speichern.'],
    ];
    for (const [fehlschlag, erwartet] of FAELLE) {
      await mitSeite({ antworten: { anmelden: () => { throw fehlschlag; } } }, async (seite) => {
        seite.klicke('[data-tun="anmelden"]');
        tippen(seite, '#fenster [name="mail"]', 'a@b');
        absenden(seite);
        await leeren();
        assert.equal(seite.$('#fenster .fehler').textContent, erwartet, fehlschlag.code);
      });
    }
  });

  test('a failure without a server text shows the page\'s own text', () =>
    mitSeite({ antworten: { anmelden: () => { throw { code: 'netz', text: 'curl 7', wert: null }; } } }, async (seite) => {
      seite.klicke('[data-tun="anmelden"]');
      tippen(seite, '#fenster [name="mail"]', 'a@b');
      absenden(seite);
      await leeren();
      assert.equal(seite.$('#fenster .fehler').textContent, seite.innen('t')('f_netz'));
    }));
});

describe('sign in through the browser', () => {
  test('waits without a way out but its cancel button; cancelling returns to the form without error', () => {
    const browser = aufgeschoben();
    return mitSeite({
      antworten: { anmelden_browser: () => browser.versprechen, anmelden_abbrechen: () => {
        browser.ablehnen({ code: 'abgebrochen', text: '', wert: null });
        return null;
      } },
    }, async (seite) => {
      seite.klicke('[data-tun="anmelden"]');
      seite.klicke('#fenster .anbieter-google');
      await leeren();
      assert.deepEqual(rein(befehle(seite, 'anmelden_browser')[0].werte), { weg: 'google' });
      assert.equal(seite.$('#fenster h2').textContent, 'Weiter im Browser');
      assert.ok(seite.$('#fenster .warten .kreisel'));
      assert.equal(seite.$('#fenster .zu'), null);
      assert.deepEqual(seite.$$('#fenster button').map((b) => b.dataset.tun), ['browser-abbrechen']);
      seite.taste('body', 'Escape');
      seite.klicke('#fenster [data-vorhang]');
      assert.equal(seite.S.fenster.browser, 'google');

      seite.klicke('#fenster [data-tun="browser-abbrechen"]');
      await leeren();
      assert.equal(befehle(seite, 'anmelden_abbrechen').length, 1);
      assert.equal(seite.S.fenster.browser, undefined);
      assert.ok(seite.$('#fenster form[data-form="anmelden"]'));
      assert.equal(seite.$('#fenster .fehler'), null);
    });
  });

  test('a failed wait shows its text; a success signs in', () => {
    let n = 0;
    return mitSeite({
      antworten: {
        anmelden_browser: () => {
          n += 1;
          if (n === 1) throw { code: 'browser_zeit', text: '', wert: null };
          return KONTO;
        },
        konto: { angemeldet: true, konto: KONTO },
      },
    }, async (seite) => {
      seite.klicke('[data-tun="anmelden"]');
      seite.klicke('#fenster .anbieter-steam');
      await leeren();
      assert.equal(seite.$('#fenster .fehler').textContent, seite.innen('t')('f_browser_zeit'));
      seite.klicke('#fenster .anbieter-steam');
      await leeren();
      assert.equal(seite.S.angemeldet, true);
      assert.equal(seite.S.fenster, null);
    });
  });

  test('the end of a replaced wait leaves the newer dialog alone', () => {
    const erste = aufgeschoben();
    return mitSeite({ antworten: { anmelden_browser: () => erste.versprechen } }, async (seite) => {
      seite.innen('tun').browser('steam');
      seite.S.fenster = { art: 'anmelden', browser: 'google' };
      erste.ablehnen({ code: 'abgebrochen', text: '', wert: null });
      await leeren();
      assert.equal(seite.S.fenster.browser, 'google');
    });
  });
});

describe('signed in', () => {
  const angemeldet = (konto = { angemeldet: true, konto: KONTO, offline: false }) => ({
    start: startAntwort({ angemeldet: true }), konto, abmelden: null, bibliothek: { inhalte: [], offline: false },
  });

  test('the account menu: name, mail, profile page, theme and sign out', () =>
    mitSeite({ antworten: { ...angemeldet(), adresse_oeffnen: null, einstellungen_setzen: (w) => ({
      einstellungen: w.neu, omsi: { gueltig: false, pfad: null }, zwischen_ordner: '/d' }) } },
    async (seite) => {
      seite.klicke('[data-tun="klappe"]');
      assert.equal(seite.$('.klappe-kopf strong').textContent, 'Lovelace');
      assert.equal(seite.$('.klappe-kopf span').textContent, 'ada@example.org');
      assert.deepEqual(seite.$$('.klappe [role="menuitem"]').map((b) => b.dataset.tun), ['seite', 'design', 'abmelden']);
      seite.klicke('.klappe [data-tun="design"]');
      assert.equal(seite.$('.klappe'), null, 'the menu closes before the save');
      await leeren();
      assert.equal(seite.S.dunkel, true);
      seite.klicke('[data-tun="klappe"]');
      assert.equal(seite.$('.klappe [data-tun="design"] span').textContent, 'Helles Design');
      seite.klicke('.klappe [data-wert="profil"]');
      await leeren();
      assert.deepEqual(rein(befehle(seite, 'adresse_oeffnen')[0].werte), { adresse: 'http://127.0.0.1:9/profil' });
    }));

  test('signing out forgets the account locally even when the request fails', () =>
    mitSeite({ antworten: { ...angemeldet(), abmelden: () => { throw { code: 'netz', text: '', wert: null }; } } },
      async (seite) => {
        const support = seite.ersetze('supportLeeren');
        seite.S.inhalte = [{ karte: 1 }];
        seite.S.geladen = true;
        seite.S.ansicht = 'detail';
        seite.S.detail = 'x';
        seite.klicke('[data-tun="klappe"]');
        seite.klicke('.klappe [data-tun="abmelden"]');
        await leeren();
        assert.equal(befehle(seite, 'abmelden').length, 1);
        assert.deepEqual(rein(befehle(seite, 'kasse_fenster').map((a) => a.werte)), [{ aktion: 'zu' }]);
        assert.equal(support.length, 1);
        assert.deepEqual([seite.S.angemeldet, seite.S.konto, seite.S.geladen, seite.S.ansicht, seite.S.detail],
          [false, null, false, 'bibliothek', null]);
        assert.deepEqual(rein(seite.S.inhalte), []);
        assert.deepEqual(seite.$$('#kopf > button').map((b) => b.dataset.tun), ['design', 'anmelden']);
        assert.ok(seite.$('#haupt .leerstand [data-tun="anmelden"]'));
        // The core rejects a sign out only where a stored sign in may remain: the user is told.
        assert.deepEqual(seite.$$('#meldungen .meldung.fehler').map((m) => m.textContent), [seite.innen('t')('f_netz')]);
      }));

  test('a stored sign in that cannot be deleted is named after the local sign out, in both languages', async () => {
    for (const [sprache, text] of [
      ['de', 'Du bist abgemeldet, aber die gespeicherte Anmeldung ließ sich nicht aus Windows löschen. Beim nächsten Start kann sie wieder da sein.'],
      ['en', 'You are signed out, but the stored sign in could not be deleted from Windows. It may be back at the next start.'],
    ]) {
      await mitSeite({
        antworten: {
          ...angemeldet(), start: startAntwort({ angemeldet: true }, { sprache }),
          abmelden: () => { throw { code: 'tresor', text: 'Secret Service: locked', wert: null }; },
        },
      }, async (seite) => {
        seite.klicke('[data-tun="klappe"]');
        seite.klicke('.klappe [data-tun="abmelden"]');
        await leeren();
        assert.equal(seite.S.angemeldet, false);
        assert.deepEqual(seite.$$('#meldungen .meldung.fehler').map((m) => m.textContent), [text]);
      });
    }
  });

  test('a sign out that succeeds says nothing', () =>
    mitSeite({ antworten: { ...angemeldet(), abmelden: null } }, async (seite) => {
      seite.klicke('[data-tun="klappe"]');
      seite.klicke('.klappe [data-tun="abmelden"]');
      await leeren();
      assert.equal(seite.S.angemeldet, false);
      assert.equal(seite.$$('#meldungen .meldung').length, 0);
    }));

  test('an account answer that is offline shows the note, and a later fresh one leaves it', () => {
    let offline = true;
    // The cached library that the account's load brings is offline as well.
    return mitSeite({ antworten: { ...angemeldet(() => ({ angemeldet: true, konto: KONTO, offline })),
      bibliothek: { inhalte: [], offline: true } } }, async (seite) => {
      assert.equal(seite.S.offline, true);
      assert.ok(seite.$('#fuss .fuss-text'));
      offline = false;
      await seite.innen('ladeKonto')(true);
      assert.equal(seite.S.offline, true);
    });
  });

  test('an expired sign in opens the dialog with its hint over the signed out library', () =>
    mitSeite({ antworten: angemeldet(() => ({ angemeldet: false, abgelaufen: true })) }, async (seite) => {
      assert.equal(seite.S.angemeldet, false);
      assert.equal(seite.$('#fenster .warnung').textContent, 'Deine Anmeldung ist abgelaufen. Bitte melde dich neu an.');
      assert.ok(seite.$('#haupt .leerstand'));
      assert.equal(befehle(seite, 'abmelden').length, 0, 'nothing is sent');

      seite.S.angemeldet = true;
      seite.S.fenster = null;
      await seite.innen('neuLaden')();
      assert.equal(seite.S.laedt, false, 'the refresh icon stops');
      assert.equal(seite.S.fenster.art, 'anmelden');
    }));

  test('leaving a staff or beta view when the account lost its flag', () => {
    let konto = { admin: true, beta: true };
    return mitSeite({ antworten: angemeldet(() => ({ angemeldet: true, konto, offline: false })) }, async (seite) => {
      const ladeKonto = seite.innen('ladeKonto');
      seite.S.ansicht = 'admin';
      await ladeKonto(true);
      assert.equal(seite.S.ansicht, 'admin');
      konto = { admin: false, beta: true };
      await ladeKonto(true);
      assert.equal(seite.S.ansicht, 'bibliothek');
      seite.S.ansicht = 'beta';
      konto = { beta: false };
      await ladeKonto(true);
      assert.equal(seite.S.ansicht, 'bibliothek');
    });
  });

  test('the full account load waits for the library, then loads the support list', () =>
    mitSeite({ antworten: angemeldet() }, async (seite) => {
      const folge = [];
      const bibliothek = aufgeschoben();
      seite.ersetze('ladeBibliothek', (still) => { folge.push(['bibliothek', still]); return bibliothek.versprechen; });
      seite.ersetze('ladeSupport', (still) => folge.push(['support', still]));
      const fertig = seite.innen('ladeKonto')();
      await leeren();
      assert.deepEqual(folge, [['bibliothek', true]]);
      bibliothek.erfuellen();
      assert.equal(await fertig, true);
      assert.deepEqual(folge, [['bibliothek', true], ['support', true]]);
    }));
});

describe('catalogue and refresh', () => {
  const produkte = [{ id: 1, titel: 'A' }, { id: '__proto__', titel: 'B' }, null];

  test('products by id; against the loopback server the images come from the server itself', () =>
    mitSeite({ antworten: { katalog: { ok: true, katalog: { produkte, wurzel: 'https://cdn.example/' } } } },
      (seite) => {
        assert.deepEqual(Object.keys(seite.S.katalog), ['1', '__proto__']);
        assert.equal(seite.S.katalog[1].titel, 'A');
        assert.equal(Object.getPrototypeOf(seite.S.katalog), seite.window.Object.prototype);
        assert.equal(seite.S.server_wurzel, 'http://127.0.0.1:4711/');
        assert.equal(seite.S.katalogFehlt, false);
      }));

  test('another server\'s root is taken; a failure only marks the catalogue missing', () => {
    let fehlt = false;
    return mitSeite({
      antworten: {
        start: startAntwort({ server: 'https://tarnwick.example' }),
        katalog: () => {
          if (fehlt) throw { code: 'intern', text: '', wert: null };
          return { katalog: { produkte, wurzel: 'https://cdn.example/' } };
        },
      },
    }, async (seite) => {
      assert.equal(seite.S.server_wurzel, 'https://cdn.example/');
      fehlt = true;
      await seite.innen('ladeKatalog')();
      assert.equal(seite.S.katalogFehlt, true);
      assert.equal(seite.S.katalog[1].titel, 'A', 'the last catalogue stays');
      assert.equal(seite.$$('#meldungen .meldung').length, 0);
    });
  });

  test('an answer that is no catalogue gives no products', () =>
    mitSeite({ antworten: { katalog: [1, 2] } }, (seite) => {
      assert.deepEqual(rein(seite.S.katalog), {});
      assert.equal(seite.S.katalogFehlt, false);
    }));

  test('the refresh loads status, add-on, catalogue and the account with its library', () => {
    const bibliothekFertig = aufgeschoben();
    return mitSeite({
      antworten: {
        start: startAntwort({ angemeldet: true }), konto: { angemeldet: true, konto: KONTO },
        server_stand: { ok: true, google: false }, katalog: { katalog: { produkte: [] } },
      },
    }, async (seite) => {
      const oo = seite.ersetze('ooStandLaden');
      const spiel = seite.ersetze('spielStandLaden');
      seite.ersetze('ladeBibliothek', () => bibliothekFertig.versprechen);
      seite.aufrufe.length = 0;
      const lauf = seite.innen('neuLaden')();
      assert.equal(seite.S.laedt, true);
      await leeren();
      assert.deepEqual(seite.aufrufe.map((a) => a.befehl), ['server_stand', 'katalog', 'konto']);
      assert.equal(oo.length, 1);
      assert.equal(spiel.length, 1, 'the start buttons follow the status');
      assert.equal(seite.S.server.google, false);
      bibliothekFertig.erfuellen();
      await lauf;

      seite.S.angemeldet = false;
      seite.aufrufe.length = 0;
      await seite.innen('neuLaden')();
      assert.equal(seite.S.laedt, false);
      assert.deepEqual(seite.aufrufe.map((a) => a.befehl), ['server_stand', 'katalog']);
    });
  });
});
