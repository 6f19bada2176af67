// The staff area: rights and tabs, the relay's error routes, lists and the ticket's actions;
// the place of the staff web page over the centre; the cascading menus' mechanism.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { leeren, mitSeite, rein, startAntwort } from './hilfe.mjs';

const STAB = { name: 'Team', mail: 'team@tarnwick.de', admin: true, support: true, discord: true };

function konten(n) {
  return Array.from({ length: n }, (_, i) => ({
    id: i + 1, name: `Kunde ${i + 1}`, mail: `k${i + 1}@example.org`, anmeldung: ['passwort'],
    angelegt: 1700000000, letzte_anmeldung: 0, inhalte: 2, status: i === 0 ? 'gesperrt' : 'aktiv',
  }));
}

const DETAIL = {
  konto: { id: 2, name: 'Kunde 2', mail: 'k2@example.org', mail_bestaetigt: false, sprache: 'en',
    anmeldung: ['steam', 'google'], angelegt: 1700000000, letzte_anmeldung: 1700003600, status: 'aktiv' },
  inhalte: [{ name: 'Linie 5', version: '1.2', eingeloest_am: 1700000000, bestellnummer: 'B-17' }],
  launcher: [{ id: 9, name: 'Wohnzimmer', weg: 'browser', erstellt: 1700000000, zuletzt: 1700007200 }],
  tickets: [{ id: 4, nummer: 'T-4', betreff: 'Kaputt', status: 'offen', geaendert: 1700000000 }],
  verlauf: [{ zeit: 1700000000, wer: 'System', art: 'angelegt', feld: '', neu: 'aktiv', grund: null }],
};

function ticket(aenderung = {}) {
  return {
    ticket: { id: 4, nummer: 'T-4', betreff: 'Kaputt', konto: 'Kunde 2', konto_id: 2, mail: 'k2@example.org',
      inhaber: '', sprache: 'de', sprache_gewaehlt: false, status: 'offen', geaendert: 1700000000,
      darf: false, meins: false, ...aenderung },
    eintraege: [{ art: 'kunde', wer: 'Kunde 2', zeit: 1700000000, text: 'Zeile 1\nZeile 2',
      anhaenge: [{ kennung: 'a1', name: 'log.txt', groesse: 2048 }] }],
    ich: 'Team',
  };
}

// A signed in staff member; `admin` answers by path (value or function of the fields).
function optionen(konto = STAB, wege = {}, weitere = {}) {
  return {
    antworten: {
      start: startAntwort({ angemeldet: true }),
      konto: () => ({ angemeldet: true, konto: { ...konto } }),
      admin({ weg, felder }) {
        const eintrag = Object.entries(wege).find(([anfang]) => weg.startsWith(anfang));
        if (!eintrag) return {};
        return typeof eintrag[1] === 'function' ? eintrag[1](felder, weg) : eintrag[1];
      },
      admin_web: null,
      admin_web_schliessen: null,
      // the library's and the support view's loads after each account refresh
      bibliothek: { inhalte: [] },
      support: { ok: true, tickets: [] },
      einstellungen_setzen: ({ neu }) => ({ einstellungen: neu, omsi: {}, zwischen_ordner: '/z' }),
      ...weitere,
    },
  };
}

const rufeVon = (seite, befehl) => seite.aufrufe.filter((a) => a.befehl === befehl).map((a) => rein(a.werte));

async function ansicht(seite, name) {
  seite.klicke(`#leiste [data-tun="ansicht"][data-wert="${name}"]`);
  await leeren();
}

describe('staff area', () => {
  test('rights decide the side bar, the tabs and the ticket buttons', async () => {
    for (const [konto, reiter, oeffnen] of [
      [{ ...STAB, support: false, discord: false }, ['konten'], 0],
      [STAB, ['konten', 'support'], 1],
    ]) {
      await mitSeite(optionen(konto, { kontenliste: { konten: konten(3) }, 'konten/2': DETAIL }), async (seite) => {
        const leiste = seite.$$('#leiste [data-tun="ansicht"]').map((b) => b.dataset.wert);
        assert.equal(leiste.includes('discord'), Boolean(konto.discord));
        assert.ok(leiste.indexOf('admin') === leiste.indexOf('support') + 1);
        await ansicht(seite, 'admin');
        assert.deepEqual(seite.$$('[role="tablist"] [data-tun="adm-reiter"]').map((b) => b.dataset.wert), reiter);
        // The blocked first account cannot be opened.
        assert.equal(seite.$$('#haupt tr[data-tun="adm-konto"]').length, 2);
        seite.klicke('#haupt tr[data-tun="adm-konto"][data-wert="2"]');
        await leeren();
        assert.match(seite.$('#haupt .adm-fakten').textContent, /k2@example.org \(nicht bestätigt\)/);
        assert.match(seite.$('#haupt .adm-fakten').textContent, /English/);
        assert.equal(seite.$$('#haupt [data-tun="adm-ticket"]').length, oeffnen);
      });
    }
  });

  test('the relay’s three error routes', async () => {
    let fehler;
    await mitSeite(optionen(STAB, { kontenliste: () => { throw fehler; } }), async (seite) => {
      const abgelaufen = seite.ersetze('abgelaufen');
      seite.S.admin.liste = rein(konten(2));
      fehler = { code: 'netz', text: 'x', wert: null };
      await ansicht(seite, 'admin');
      assert.match(seite.$('#haupt .status.schlecht').textContent, new RegExp(seite.innen('fehlertext')(fehler)));
      assert.equal(seite.$$('#haupt tbody tr').length, 2, 'the loaded list stays');

      fehler = { code: 'anmeldung', text: '', wert: null };
      await ansicht(seite, 'admin');
      assert.equal(abgelaufen.length, 1);

      fehler = { code: 'kein_admin', text: '', wert: null };
      await ansicht(seite, 'admin');
      assert.equal(seite.S.ansicht, 'bibliothek');
      assert.equal(seite.S.konto.admin, false);
      assert.ok(!seite.$('#leiste [data-wert="admin"]'));
      assert.match(seite.$('#meldungen').textContent, /Dafür fehlt diesem Konto die Berechtigung/);
    });
  });

  test('the limit hint from 100 rows on', async () => {
    for (const [n, hinweis] of [[99, false], [100, true]]) {
      await mitSeite(optionen(STAB, { kontenliste: { konten: konten(n) } }), async (seite) => {
        await ansicht(seite, 'admin');
        assert.equal(Boolean(seite.$('#haupt .adm-grenze')), hinweis, `${n} rows`);
      });
    }
  });

  test('searches and filters send their paths, encoded', () =>
    mitSeite(optionen(STAB, { kontenliste: { konten: [] }, tickets: { tickets: [], ich: 'Team' } }), async (seite) => {
      await ansicht(seite, 'admin');
      seite.$('#haupt form[data-form="adm-konten"] input').value = '  a&b ';
      seite.$('#haupt form[data-form="adm-konten"]').dispatchEvent(new seite.window.Event('submit', { bubbles: true, cancelable: true }));
      await leeren();
      assert.match(seite.$('#haupt').textContent, /Kein Konto gefunden/);
      seite.klicke('[data-tun="adm-reiter"][data-wert="support"]');
      await leeren();
      seite.klicke('[data-tun="adm-tstatus"][data-wert="meine"]');
      await leeren();
      assert.deepEqual(rufeVon(seite, 'admin').map((w) => w.weg),
        ['kontenliste?q=', 'kontenliste?q=a%26b', 'tickets?status=&q=', 'tickets?status=meine&q=']);
      assert.match(seite.$('#haupt').textContent, /Du handelst im Support als Team/);
    }));

  test('the ticket’s action row', async () => {
    const tabelle = [
      [{}, ['sprachwahl', 'uebernehmen', 'konto']],
      [{ darf: true }, ['sprachwahl', 'uebernehmen', 'sprache', 'konto']],
      [{ inhaber: 'Team', darf: true, meins: true }, ['sprachwahl', 'sprache', 'konto']],
      [{ inhaber: 'Team', darf: true, sprache_gewaehlt: true }, ['sprachwahl', 'sprache', 'freigeben', 'status:erledigt', 'konto']],
      [{ inhaber: 'Team', darf: true, sprache_gewaehlt: true, status: 'erledigt' }, ['sprachwahl', 'sprache', 'freigeben', 'status:bearbeitung', 'konto']],
      [{ inhaber: 'Andere', sprache_gewaehlt: true }, ['konto']],
    ];
    for (const [aenderung, erwartet] of tabelle) {
      await mitSeite(optionen(STAB, { 'tickets/4': ticket(aenderung), tickets: { tickets: [] } }), async (seite) => {
        seite.S.ansicht = 'admin';
        await seite.innen('A').adminOeffnen();
        seite.S.admin.reiter = 'support';
        seite.innen('tun')['adm-ticket']('4');
        await leeren();
        const zeile = seite.$$('#haupt .adm-aktionen > *').map((e) => e.tagName === 'LABEL' ? 'sprachwahl'
          : e.dataset.tun === 'adm-konto' ? 'konto' : e.dataset.wert);
        assert.deepEqual(zeile, erwartet, JSON.stringify(aenderung));
        const antwort = seite.$('#haupt form[data-form="adm-antwort"]');
        const darfAntworten = Boolean(aenderung.meins && aenderung.sprache_gewaehlt && aenderung.status !== 'erledigt');
        assert.equal(Boolean(antwort), darfAntworten);
        if (aenderung.inhaber && !aenderung.sprache_gewaehlt) {
          assert.match(seite.$('#haupt [data-schluessel="antwort"]').textContent, /zuerst die Sprache/);
        }
      });
    }
  });

  test('take over with the chosen language, reply, note and attachment', () => {
    let stand = ticket();
    return mitSeite(optionen(STAB, {
      'tickets/4/aktion': (felder) => {
        stand = ticket({ inhaber: 'Team', darf: true, meins: true, sprache_gewaehlt: true, sprache: felder.sprache || 'en' });
        return stand;
      },
      'tickets/4': () => stand,
      tickets: { tickets: [] },
    }, { admin_anhang: () => { throw { code: 'datei', text: '', wert: null }; } }), async (seite) => {
      await ansicht(seite, 'admin');
      seite.innen('tun')['adm-ticket']('4');
      await leeren();
      seite.$('#haupt .adm-aktionen select').value = 'en';
      seite.klicke('#haupt [data-tun="adm-t-aktion"][data-wert="uebernehmen"]');
      await leeren();
      const form = seite.$('#haupt form[data-form="adm-antwort"]');
      form.querySelector('textarea').value = 'Hallo';
      // The button's click submits the form, as in the browser.
      seite.klicke('#haupt form[data-form="adm-antwort"] button[value="notiz"]');
      await leeren();
      seite.klicke('#haupt [data-tun="adm-anhang"]');
      await leeren();
      const aktionen = rufeVon(seite, 'admin').filter((w) => w.weg.endsWith('/aktion')).map((w) => w.felder);
      assert.deepEqual(aktionen, [{ aktion: 'uebernehmen', sprache: 'en' }, { aktion: 'notiz', text: 'Hallo' }]);
      assert.equal(seite.$('#haupt textarea').value, '');
      assert.deepEqual(rufeVon(seite, 'admin_anhang'), [{ kennung: 'a1' }]);
      assert.ok(seite.$('#meldungen .meldung.fehler'));
      assert.match(seite.$('#haupt .adm-text').textContent, /Zeile 1\nZeile 2/);
    });
  });
});

describe('staff web page', () => {
  function mitFlaeche(seite, kasten) {
    seite.$('#haupt').getBoundingClientRect = () => ({ left: kasten.x, top: kasten.y, width: kasten.b, height: kasten.h,
      right: kasten.x + kasten.b, bottom: kasten.y + kasten.h });
  }

  test('one call per change, hidden under dialogs and menus, closed when the right goes', () => {
    let konto = STAB;
    return mitSeite(optionen(STAB, {}, { konto: () => ({ angemeldet: true, konto: { ...konto } }) }), async (seite) => {
      const kasten = { x: 240.4, y: 60.6, b: 900, h: 600 };
      mitFlaeche(seite, kasten);
      await ansicht(seite, 'discord');
      seite.zeichne();
      seite.window.dispatchEvent(new seite.window.Event('resize'));
      const sichtbar = { sichtbar: true, bereich: { x: 240, y: 61, b: 900, h: 600 } };
      assert.deepEqual(rufeVon(seite, 'admin_web'), [sichtbar]);
      assert.ok(seite.document.documentElement.classList.contains('admin-web-offen'));

      kasten.b = 800;
      seite.window.dispatchEvent(new seite.window.Event('resize'));
      assert.deepEqual(rufeVon(seite, 'admin_web').at(-1).bereich, { x: 240, y: 61, b: 800, h: 600 });

      for (const setzen of [(S) => { S.klappe = true; }, (S) => { S.fenster = { art: 'hinweis' }; }]) {
        const vorher = rufeVon(seite, 'admin_web').length;
        setzen(seite.S);
        seite.zeichne();
        seite.zeichne();
        assert.deepEqual(rufeVon(seite, 'admin_web').slice(vorher), [{ sichtbar: false, bereich: null }]);
        assert.ok(!seite.document.documentElement.classList.contains('admin-web-offen'));
        seite.S.klappe = false;
        seite.S.fenster = null;
        seite.zeichne();
        assert.equal(rufeVon(seite, 'admin_web').at(-1).sichtbar, true);
      }

      konto = { ...STAB, discord: false };
      await seite.A.ladeKonto(true);
      await leeren();
      assert.equal(rufeVon(seite, 'admin_web_schliessen').length, 1);
      assert.equal(seite.S.ansicht, 'bibliothek');
      assert.ok(!seite.$('#leiste [data-wert="discord"]'));
    });
  });

  test('a failed showing is reported and tried again; a failed hiding is silent', () => {
    let scheitern = true;
    return mitSeite(optionen(STAB, {}, {
      admin_web: () => { if (scheitern) throw { code: 'fenster', text: '', wert: null }; return null; },
    }), async (seite) => {
      mitFlaeche(seite, { x: 0, y: 0, b: 100, h: 100 });
      await ansicht(seite, 'discord');
      const meldungen = seite.$$('#meldungen .meldung.fehler').length;
      const versuche = rufeVon(seite, 'admin_web').length;
      assert.ok(meldungen >= 1 && versuche === meldungen);
      scheitern = false;
      seite.zeichne();
      await leeren();
      seite.zeichne();
      assert.equal(rufeVon(seite, 'admin_web').length, versuche + 1, 'tried again once, then sent no more');
      scheitern = true;
      seite.S.klappe = true;
      seite.zeichne();
      await leeren();
      assert.equal(rufeVon(seite, 'admin_web').at(-1).sichtbar, false);
      assert.equal(seite.$$('#meldungen .meldung.fehler').length, meldungen);
    });
  });

  for (const [ruhigAn, dauer] of [[false, 400], [true, 0]]) {
    test(`folding the side bar follows the centre for ${dauer} ms`, () =>
      mitSeite({
        ...optionen(),
        vorher(window) {
          window.matchMedia = (frage) => ({ matches: ruhigAn && /reduce/.test(frage), addEventListener() {} });
        },
      }, async (seite) => {
        const kasten = { x: 240, y: 60, b: 900, h: 600 };
        mitFlaeche(seite, kasten);
        await ansicht(seite, 'discord');
        let jetzt = 1000;
        seite.innen('dienste').jetzt = () => jetzt;
        const bilder = [];
        seite.window.requestAnimationFrame = (f) => bilder.push(f);
        seite.window.cancelAnimationFrame = () => {};
        const vorher = rufeVon(seite, 'admin_web').length;
        seite.klicke('#leiste [data-tun="leiste"]');
        await leeren();
        // Each frame the side bar has moved on by 10 px.
        while (bilder.length) {
          jetzt += 16;
          kasten.x -= 10;
          kasten.b += 10;
          bilder.shift()();
          if (jetzt > 5000) assert.fail('the follow-up never ends');
        }
        const bereiche = rufeVon(seite, 'admin_web').slice(vorher).map((w) => w.bereich.x);
        if (dauer === 0) assert.ok(bereiche.length <= 2, String(bereiche));
        else assert.ok(bereiche.length >= 400 / 16 - 1 && bereiche.length <= 400 / 16 + 2, String(bereiche.length));
        assert.deepEqual(bereiche, [...new Set(bereiche)], 'one call per change');
      }));
  }
});

describe('cascading menus', () => {
  const MENUE = '<div class="stufen" data-stufen="m1"><button type="button" data-tun="stufen" data-wert="m1" aria-haspopup="menu">Menü</button>';

  function mitMenue(seite) {
    const A = seite.innen('ANSICHTEN');
    const admin = A.admin;
    A.admin = () => {
      const offen = seite.S.admin.stufen && seite.S.admin.stufen.offen === 'm1';
      return String(admin()).replace(/<\/div>$/, `${MENUE}${offen ? '<div class="stufen-liste" role="menu">' +
        '<button type="button" role="menuitem" data-tun="stufen-wahl" data-wert="adm-reiter|support">A</button>' +
        '<button type="button" role="menuitem" data-tun="stufen-wahl" data-wert="x">B</button></div>' : ''}</div></div>`);
    };
  }

  test('open, keys inside, a choice, a click outside; aria-expanded follows', () =>
    mitSeite(optionen(STAB, { kontenliste: { konten: [] }, tickets: { tickets: [] } }), async (seite) => {
      mitMenue(seite);
      await ansicht(seite, 'admin');
      const knopf = () => seite.$('[data-tun="stufen"]');
      assert.equal(knopf().getAttribute('aria-expanded'), 'false');
      seite.klicke('[data-tun="stufen"]');
      assert.equal(seite.S.admin.stufen.offen, 'm1');
      assert.equal(knopf().getAttribute('aria-expanded'), 'true');
      // A click on empty space closes it without moving the focus.
      const feld = seite.$('#haupt input');
      feld.focus();
      seite.klicke('#haupt .blatt');
      assert.equal(seite.S.admin.stufen.offen, null);
      assert.equal(knopf().getAttribute('aria-expanded'), 'false');
      assert.equal(seite.document.activeElement, feld);

      // Keys: down opens and focuses the first item, down and up move, Escape closes to the button.
      knopf().focus();
      assert.ok(seite.taste(knopf(), 'ArrowDown').defaultPrevented);
      const punkte = () => seite.$$('.stufen-liste [role="menuitem"]');
      assert.equal(seite.document.activeElement, punkte()[0]);
      seite.taste(seite.document.activeElement, 'ArrowDown');
      assert.equal(seite.document.activeElement, punkte()[1]);
      seite.taste(seite.document.activeElement, 'ArrowDown');
      assert.equal(seite.document.activeElement, punkte()[0]);
      seite.taste(seite.document.activeElement, 'Escape');
      assert.equal(seite.S.admin.stufen.offen, null);
      assert.equal(seite.document.activeElement, knopf());

      // A choice runs its action and closes the menu.
      seite.klicke('[data-tun="stufen"]');
      seite.klicke('.stufen-liste [data-wert="adm-reiter|support"]');
      await leeren();
      assert.equal(seite.S.admin.stufen.offen, null);
      assert.equal(seite.S.admin.reiter, 'support');
    }));
});
