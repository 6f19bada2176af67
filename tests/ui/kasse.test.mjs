// The checkout, the payment and the orders in the page, with a fake clock and fake timers: the
// sign-in gate, one submission per overview, the payment states and their questions, the end
// of a payment by payment, cancel or sign-out, the wording of errors, the thank-you page's
// re-asking, the order pages and the documents.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { leeren, mitSeite, rein, startAntwort } from './hilfe.mjs';

const KONTO = { name: 'Ada', mail: 'ada@example.org', links: { profil: 'https://tarnwick.example/profil' } };
const KATALOG = {
  katalog: {
    produkte: [1, 2, 3].map((id) => ({ id, art: 'karte', status: 'erhaeltlich', titel: `Karte ${id}` })),
  },
};

function uebersicht(einmal, weiter = {}) {
  return {
    texte: {
      agb: [{ text: 'Es gelten unsere ' }, { text: 'AGB', adresse: 'https://tarnwick.example/agb' }, { text: '.' }],
      inkl: 'inkl. MwSt.', stripe_titel: 'Sicher bezahlen', zahlarten: 'Karte und mehr', deine_bestellung: 'Deine Bestellung',
      gesamtpreis: 'Gesamtpreis', haken: 'Ich verzichte.', knopf: 'Zahlungspflichtig bestellen',
    },
    posten: [{ produkt: 1, name: 'Karte <1>', eckdaten: 'Download', preis: '10,00 €', hinweis: 'Vorbestellung' }],
    summe: '10,00 €', einmal, stripe: 'https://stripe.com', p: '1', stand: 7, ...weiter,
  };
}

function bestellung(id, produkt, weiter = {}) {
  return {
    id, nummer: `TW-${id}`, datum: '01.02.2026', betrag: '10,00 €', zahlart: 'Karte',
    bestaetigung: { gesendet: true, an: 'ada@example.org', erneut: 'ada@example.org' },
    unterlagen: [{ art: 'rechnung', nr: 1, name: `Rechnung TW-${id}` }, { art: 'vertrag', nr: 0, name: 'Vertrag' }],
    aktion: { art: 'offen', text: 'Liegt in deiner Bibliothek.', frei: true },
    posten: { produkt, name: `Karte ${produkt}`, zeile: 'Download', preis: '10,00 €', inkl: 'inkl. MwSt.' },
    weitere: [], ...weiter,
  };
}

const BEZAHLT = (bestellungen) => ({
  bezahlt: true, bestellungen, titel: 'Danke!', satz: 'Die Bestätigung ging an', mail: 'ada@example.org',
  summe: '20,00 €', inkl: 'inkl. MwSt.',
});

// The server as the test sets it: `kasse` answers by weg; every answer may be a function.
function server(weiter = {}) {
  const s = {
    einmal: 0,
    sitzung: { bezahlt: false },
    uebersicht: () => uebersicht(`e${++s.einmal}`),
    absenden: () => ({ adresse: 'https://checkout.stripe.com/c/pay/cs_test_1', sitzung: 'cs_test_1' }),
    ...weiter,
  };
  s.kasse = (werte) => {
    const weg = werte.weg ?? '';
    if (weg.startsWith('?p=')) return s.uebersicht(werte);
    if (weg === '') return s.absenden(werte);
    if (weg.startsWith('sitzung/')) return typeof s.sitzung === 'function' ? s.sitzung(werte) : s.sitzung;
    if (weg === 'bestellungen') return s.bestellungen(werte);
    return s.bestellung(werte);
  };
  return s;
}

function seitenOptionen(s, { angemeldet = true, korb = '["1","3"]', antworten = {} } = {}) {
  return {
    antworten: {
      start: startAntwort({ angemeldet }),
      konto: { angemeldet, konto: angemeldet ? KONTO : null },
      katalog: KATALOG,
      shop_preise: { preise: {} },
      bibliothek: { inhalte: [], offline: false },
      server_stand: {},
      kasse: (werte) => s.kasse(werte),
      kasse_bezahlen: null,
      kasse_im_browser: null,
      kasse_fenster: null,
      kasse_pdf: null,
      abmelden: null,
      ...antworten,
    },
    vorher(window) {
      window.localStorage.setItem('shop_korb', korb);
    },
  };
}

// A fake clock and timers in place of the page's: `vor(ms)` runs what falls due in order.
function uhr(seite) {
  const dienste = seite.innen('dienste');
  const u = { jetzt: 1_000_000, offen: [], id: 1 };
  dienste.jetzt = () => u.jetzt;
  dienste.spaeter = (handler, ms) => {
    const id = u.id++;
    u.offen.push({ id, handler, ms, bis: u.jetzt + ms });
    return id;
  };
  dienste.nichtMehr = (id) => {
    u.offen = u.offen.filter((e) => e.id !== id);
  };
  u.vor = async (ms) => {
    const ziel = u.jetzt + ms;
    for (;;) {
      const faellig = u.offen.filter((e) => e.bis <= ziel).sort((a, b) => a.bis - b.bis)[0];
      if (!faellig) break;
      u.offen = u.offen.filter((e) => e !== faellig);
      u.jetzt = faellig.bis;
      faellig.handler();
      await leeren();
    }
    u.jetzt = ziel;
    await leeren();
  };
  // The pending waits of the payment and the thank-you page (messages wait 5 s or 9 s too,
  // but none is shown where this is asked).
  u.takte = () => u.offen.map((e) => e.ms);
  return u;
}

const befehle = (seite, name, weg) => seite.aufrufe.filter((a) => a.befehl === name &&
  (weg === undefined || (typeof weg === 'function' ? weg(a.werte.weg ?? '') : a.werte.weg === weg)));
const fragen = (seite) => befehle(seite, 'kasse', (w) => w.startsWith('sitzung/')).length;
const knoepfe = (seite) => seite.$$('#fenster .zahlung-knoepfe button').map((b) => b.getAttribute('data-tun'));
const meldungen = (seite) => seite.$$('#meldungen .meldung').map((m) => m.textContent);

async function zurKasse(seite) {
  seite.innen('tun')['korb-kasse']();
  await leeren();
}

async function absenden(seite, haken = true) {
  const form = seite.$('#haupt form[data-form="kasse"]');
  form.querySelector('[name="verzicht"]').checked = haken;
  form.dispatchEvent(new seite.window.Event('submit', { bubbles: true, cancelable: true }));
  await leeren();
}

describe('the checkout page', () => {
  test('signed out, the checkout asks for the sign in and then shows the overview', async () => {
    const s = server();
    const optionen = seitenOptionen(s, { angemeldet: false });
    optionen.antworten.anmelden = KONTO;
    await mitSeite(optionen, async (seite) => {
      await zurKasse(seite);
      assert.equal(seite.S.fenster.art, 'anmelden');
      assert.equal(seite.S.shop.nachAnmeldung, true);
      assert.equal(befehle(seite, 'kasse').length, 0);
      seite.$('#fenster input[name="mail"]').value = 'ada@example.org';
      seite.$('#fenster input[name="passwort"]').value = 'geheim';
      seite.$('#fenster form').dispatchEvent(new seite.window.Event('submit', { bubbles: true, cancelable: true }));
      await leeren(20);
      assert.equal(seite.S.shop.nachAnmeldung, false);
      assert.equal(seite.S.ansicht, 'shop');
      assert.equal(seite.S.shop.seite, 'kasse');
      assert.deepEqual(befehle(seite, 'kasse').map((a) => a.werte.weg), ['?p=1,3']);
      assert.equal(seite.$('#haupt > .ansicht').getAttribute('data-schluessel'), 'shop:kasse');
      assert.ok(seite.$('#haupt [data-schluessel="kasse-e1"] form'));
    });
  });

  test('the overview shows the server\'s texts as text; terms, badge and tick box', async () => {
    await mitSeite(seitenOptionen(server()), async (seite) => {
      await zurKasse(seite);
      const kasse = seite.$('#haupt .kasse');
      assert.equal(kasse.querySelector('[data-schluessel="p:1"] strong').textContent, 'Karte <1>');
      assert.equal(kasse.querySelector('.kasse-hinweis').textContent, 'Vorbestellung');
      assert.equal(kasse.querySelector('.kasse-agb').textContent, 'Es gelten unsere AGB.');
      assert.equal(kasse.querySelector('.kasse-agb [data-tun="adresse"]').getAttribute('data-wert'), 'https://tarnwick.example/agb');
      const marke = kasse.querySelector('.stripe-marke');
      assert.equal(marke.getAttribute('data-wert'), 'https://stripe.com');
      assert.match(marke.getAttribute('title'), /https:\/\/stripe\.com/);
      assert.equal(marke.querySelector('img').getAttribute('alt'), 'Powered by Stripe');
      const haken = kasse.querySelector('input[name="verzicht"]');
      assert.equal(haken.required, true);
      assert.equal(haken.value, '1');
      assert.match(kasse.textContent, /Im Launcher öffnet sich die Zahlung/);
    });
  });

  test('refusals: the server\'s text, and the buttons of "kasse_mail" and "kasse_leer"', async () => {
    const faelle = [
      [{ code: 'kasse_leer', text: 'Nichts zu kaufen.' }, 'Nichts zu kaufen.', 'shop-liste'],
      [{ code: 'kasse_mail', text: 'Bestätige erst deine Mail.' }, 'Bestätige erst deine Mail.', 'seite'],
      [{ code: 'kasse_zu', text: 'Gerade geschlossen.' }, 'Gerade geschlossen.', null],
      [{ code: 'netz', text: 'Could not connect' }, 'Der Server ist gerade nicht erreichbar. Bitte prüfe deine Verbindung.', null],
    ];
    for (const [f, text, knopf] of faelle) {
      const s = server({ uebersicht: () => { throw { ...f, wert: 422 }; } });
      await mitSeite(seitenOptionen(s, { korb: '[]' }), async (seite) => {
        await zurKasse(seite);
        // An empty visible cart still asks; the server decides.
        assert.deepEqual(befehle(seite, 'kasse').map((a) => a.werte.weg), ['?p=']);
        const block = seite.$('#haupt [data-schluessel="kasse-vorab"]');
        assert.equal(block.querySelector('.kasse-vorab').textContent, text);
        const b = block.querySelector('.knoepfe button');
        assert.equal(b ? b.getAttribute('data-tun') : null, knopf);
        assert.equal(seite.S.shop.kasse.vorab, f.code.startsWith('kasse_') ? f.code : 'fehler');
      });
    }
  });

  test('one submission per overview; a failure brings a fresh one with an empty tick box', async () => {
    let antworte;
    const s = server({ absenden: () => new Promise((r) => { antworte = r; }) });
    await mitSeite(seitenOptionen(s), async (seite) => {
      await zurKasse(seite);
      await absenden(seite);
      assert.ok(seite.$('#haupt form[data-form="kasse"] [type="submit"]').disabled);
      await absenden(seite);
      assert.equal(befehle(seite, 'kasse', '').length, 1);
      assert.deepEqual(rein(befehle(seite, 'kasse', '')[0].werte.felder), { p: '1', stand: '7', einmal: 'e1', verzicht: '1' });
      antworte(Promise.reject({ code: 'kasse_abgelaufen', text: 'Diese Übersicht ist abgelaufen.', wert: 409 }));
      await leeren();
      assert.equal(seite.S.shop.sendet, false);
      assert.equal(seite.$('#haupt .kasse .fehler').textContent, 'Diese Übersicht ist abgelaufen.');
      assert.ok(seite.$('#haupt [data-schluessel="kasse-e2"]'), 'a new overview');
      assert.equal(seite.$('#haupt [name="verzicht"]').checked, false);
      // Without the tick the form sends the empty text; the server refuses.
      s.absenden = () => { throw { code: 'kasse_verzicht', text: 'Setze den Haken.', wert: 422 }; };
      await absenden(seite, false);
      assert.equal(befehle(seite, 'kasse', '')[1].werte.felder.verzicht, '');
      assert.equal(seite.$('#haupt .kasse .fehler').textContent, 'Setze den Haken.');
      assert.ok(seite.$('#haupt [data-schluessel="kasse-e3"]'));
    });
  });

  test('the wording of errors', async () => {
    await mitSeite(seitenOptionen(server()), async (seite) => {
      const kfehler = seite.A.kfehler;
      const faelle = [
        [{ code: 'kasse_x', text: 'Vom Server' }, 'Vom Server'],
        [{ code: 'bestaetigung_zu_oft', text: 'Zu oft' }, 'Zu oft'],
        [{ code: 'unbekannt', text: 'Gibt es nicht' }, 'Gibt es nicht'],
        [{ code: 'gesperrt', text: 'Gesperrt' }, 'Gesperrt'],
        [{ code: 'unbekannt', text: '' }, 'Diesen Inhalt kennt der Server nicht.'],
        [{ code: 'kasse_x', text: '' }, seite.innen('t')('f_allgemein')],
        [{ code: 'netz', text: 'Could not connect' }, 'Der Server ist gerade nicht erreichbar. Bitte prüfe deine Verbindung.'],
        [{ code: 'adresse', text: 'not allowed' }, seite.innen('t')('f_allgemein')],
        [{ code: 'fenster', text: 'no window' }, seite.innen('t')('f_allgemein')],
        [{ code: 'server', text: 'Status 500' }, seite.innen('t')('f_server')],
      ];
      for (const [f, text] of faelle) assert.equal(kfehler({ wert: null, ...f }), text, JSON.stringify(f));
    });
  });
});

describe('the payment', () => {
  async function zahlungStarten(seite, s) {
    const u = uhr(seite);
    await zurKasse(seite);
    await absenden(seite);
    return u;
  }

  test('in the window every 3 s, in the browser every 5 s, after an event after 50 ms', async () => {
    const s = server();
    await mitSeite(seitenOptionen(s), async (seite) => {
      const u = await zahlungStarten(seite, s);
      assert.deepEqual(rein(befehle(seite, 'kasse_bezahlen')[0].werte), { adresse: 'https://checkout.stripe.com/c/pay/cs_test_1' });
      assert.equal(seite.S.fenster.art, 'zahlung');
      assert.match(seite.$('#fenster').textContent, /Bezahle im Fenster von Stripe/);
      assert.deepEqual(knoepfe(seite), ['kasse-vorn', 'kasse-browser', 'kasse-abbrechen']);
      assert.deepEqual(u.takte(), [3000]);
      // The dialog closes neither by Escape nor by its backdrop.
      seite.taste(seite.document.body, 'Escape');
      seite.klicke('#fenster [data-vorhang]');
      assert.equal(seite.S.fenster.art, 'zahlung');
      await u.vor(9000);
      assert.equal(fragen(seite), 3);
      assert.equal(befehle(seite, 'kasse', 'sitzung/cs_test_1').length, 3);

      seite.ereignis('kasse_extern', {});
      await leeren();
      assert.equal(seite.S.shop.zahlung.art, 'browser');
      assert.deepEqual(u.takte(), [5000]);
      assert.match(seite.$('#fenster').textContent, /Die Zahlung läuft in deinem Browser weiter/);
      assert.deepEqual(knoepfe(seite), ['kasse-vorn', 'kasse-pruefen', 'kasse-abbrechen']);
      await u.vor(10000);
      assert.equal(fragen(seite), 5);

      seite.innen('tun')['kasse-vorn']();
      assert.deepEqual(rein(befehle(seite, 'kasse_fenster').at(-1).werte), { aktion: 'vorn' });
      // The return without a cancel asks at once; the window's own end after it changes nothing.
      seite.ereignis('kasse_zurueck', { sitzung: 'cs_anders', abbruch: false });
      await leeren();
      assert.deepEqual(u.takte(), [50]);
      await u.vor(50);
      assert.equal(fragen(seite), 6);
      assert.equal(befehle(seite, 'kasse', 'sitzung/cs_test_1').length, 6);
      seite.ereignis('kasse_fenster', { zu: true });
      await leeren();
      assert.equal(seite.S.shop.zahlung.art, 'browser');
      assert.deepEqual(u.takte(), [5000]);
    });
  });

  test('the window closed by hand: checking, then the closed state with its buttons', async () => {
    const s = server();
    await mitSeite(seitenOptionen(s), async (seite) => {
      const u = await zahlungStarten(seite, s);
      seite.ereignis('kasse_fenster', { zu: true });
      await leeren();
      assert.equal(seite.S.shop.zahlung.art, 'zu');
      assert.match(seite.$('#fenster').textContent, /Wir prüfen, ob die Zahlung eingegangen ist/);
      assert.ok(seite.$('#fenster .kreisel'));
      assert.deepEqual(u.takte(), [50]);
      await u.vor(50);
      assert.equal(seite.S.shop.zahlung.geprueft, true);
      assert.match(seite.$('#fenster').textContent, /Das Zahlungsfenster ist geschlossen/);
      assert.equal(seite.$('#fenster .kreisel'), null);
      assert.deepEqual(knoepfe(seite), ['kasse-neu', 'kasse-browser', 'kasse-pruefen', 'kasse-abbrechen']);
      assert.equal(seite.$('#fenster [data-tun="kasse-abbrechen"]').textContent, 'Zurück zur Kasse');
      assert.deepEqual(u.takte(), [5000]);

      // Opening the window again: its own closing counts again.
      seite.innen('tun')['kasse-neu']();
      await leeren();
      assert.equal(befehle(seite, 'kasse_bezahlen').length, 2);
      assert.equal(seite.S.shop.zahlung.art, 'fenster');
      assert.deepEqual(u.takte(), [3000]);
      seite.ereignis('kasse_fenster', { zu: true });
      await leeren();
      assert.equal(seite.S.shop.zahlung.art, 'zu');

      // Paying in the browser.
      seite.innen('tun')['kasse-browser']();
      await leeren();
      assert.deepEqual(rein(befehle(seite, 'kasse_im_browser')[0].werte), { adresse: 'https://checkout.stripe.com/c/pay/cs_test_1' });
      assert.equal(seite.S.shop.zahlung.art, 'browser');
      assert.deepEqual(u.takte(), [50]);
    });
  });

  test('a window that does not open leaves the closed state, and the error shown', async () => {
    const s = server();
    const optionen = seitenOptionen(s, { antworten: { kasse_bezahlen: () => { throw { code: 'fenster', text: 'x', wert: null }; } } });
    await mitSeite(optionen, async (seite) => {
      const u = await zahlungStarten(seite, s);
      const z = seite.S.shop.zahlung;
      assert.deepEqual([z.art, z.fensterOffen, z.geprueft], ['zu', false, true]);
      assert.deepEqual(knoepfe(seite), ['kasse-neu', 'kasse-browser', 'kasse-pruefen', 'kasse-abbrechen']);
      assert.deepEqual(meldungen(seite), [seite.innen('t')('f_allgemein')]);
      assert.ok(u.takte().includes(5000));
    });
  });

  test('a cancel at the provider closes the dialog, says so and loads a fresh overview', async () => {
    const s = server();
    await mitSeite(seitenOptionen(s), async (seite) => {
      const u = await zahlungStarten(seite, s);
      seite.ereignis('kasse_zurueck', { sitzung: 'cs_test_1', abbruch: true });
      await leeren();
      assert.equal(seite.S.shop.zahlung, null);
      assert.equal(seite.S.fenster, null);
      assert.deepEqual(rein(befehle(seite, 'kasse_fenster').at(-1).werte), { aktion: 'zu' });
      assert.deepEqual(meldungen(seite), ['Du hast die Zahlung abgebrochen.']);
      assert.ok(seite.$('#haupt [data-schluessel="kasse-e2"]'));
      assert.deepEqual(u.takte().filter((ms) => ms !== 5000), []);
      // Events without a payment are ignored.
      seite.ereignis('kasse_fenster', { zu: true });
      seite.ereignis('kasse_extern', {});
      assert.equal(seite.S.shop.zahlung, null);
    });
  });

  test('after 30 minutes the questions stop until the user asks', async () => {
    const s = server();
    await mitSeite(seitenOptionen(s), async (seite) => {
      const u = await zahlungStarten(seite, s);
      // The question at 30 minutes still goes out; the next finds the time over.
      await u.vor(1_803_000);
      const bis = fragen(seite);
      assert.equal(bis, 601);
      await u.vor(30000);
      assert.equal(seite.S.shop.zahlung.lange, true);
      assert.deepEqual(u.takte(), []);
      assert.equal(fragen(seite), bis);
      assert.match(seite.$('#fenster .warnung').textContent, /Noch keine Zahlung eingegangen/);
      assert.deepEqual(knoepfe(seite), ['kasse-vorn', 'kasse-browser', 'kasse-pruefen', 'kasse-abbrechen']);
      seite.klicke('#fenster [data-tun="kasse-pruefen"]');
      await leeren();
      assert.equal(seite.S.shop.zahlung.lange, false);
      assert.deepEqual(u.takte(), [50]);
      await u.vor(50);
      assert.equal(fragen(seite), bis + 1);
      assert.deepEqual(u.takte(), [3000]);
    });
  });

  test('paid: exactly the bought products leave the cart, the thank-you page shows', async () => {
    const s = server();
    await mitSeite(seitenOptionen(s, { korb: '["1","2","3","9"]' }), async (seite) => {
      const u = await zahlungStarten(seite, s);
      await u.vor(3000);
      s.sitzung = BEZAHLT([bestellung(1001, 1), bestellung(1002, 3)]);
      await u.vor(3000);
      assert.equal(seite.S.shop.zahlung, null);
      assert.equal(seite.S.fenster, null);
      assert.deepEqual(rein(befehle(seite, 'kasse_fenster').at(-1).werte), { aktion: 'zu' });
      assert.deepEqual(JSON.parse(seite.window.localStorage.getItem('shop_korb')), ['2', '9']);
      assert.equal(seite.S.shop.seite, 'danke');
      assert.equal(seite.S.shop.kasse, null);
      assert.equal(seite.S.shop.danke.sitzung, 'cs_test_1');
      assert.equal(seite.$('#haupt > .ansicht').getAttribute('data-schluessel'), 'shop:danke');
      assert.equal(seite.$('#haupt .titelzeile').textContent, 'Danke!');
      assert.match(seite.$('#haupt [data-schluessel="danke"]').textContent, /Die Bestätigung ging an ada@example\.org\./);
      assert.match(seite.$('#haupt [data-schluessel="danke"]').textContent, /Gesamtpreis 20,00 € inkl\. MwSt\./);
      assert.deepEqual(seite.$$('#haupt .bestellung').map((b) => b.getAttribute('data-schluessel')), ['b1001', 'b1002']);
      // A late answer of the ended payment changes nothing; no question is left.
      assert.deepEqual(u.takte(), []);
    });
  });

  test('a sign out during a payment closes the window and drops the payment', async () => {
    const s = server();
    await mitSeite(seitenOptionen(s), async (seite) => {
      const u = await zahlungStarten(seite, s);
      const vorher = befehle(seite, 'kasse_fenster').length;
      seite.innen('tun').abmelden();
      await leeren();
      assert.equal(seite.S.shop.zahlung, null);
      assert.notEqual(seite.S.fenster && seite.S.fenster.art, 'zahlung');
      assert.ok(befehle(seite, 'kasse_fenster').length > vorher);
      assert.ok(befehle(seite, 'kasse_fenster').slice(vorher).every((a) => a.werte.aktion === 'zu'));
      assert.deepEqual(u.takte().filter((ms) => ms !== 5000 && ms !== 9000), []);
      assert.equal(seite.S.shop.seite, 'liste');
      assert.deepEqual(JSON.parse(seite.window.localStorage.getItem('shop_korb')), ['1', '3']);
    });
  });

  test('an expired sign in during the questions ends the payment and asks for a sign in', async () => {
    const s = server();
    await mitSeite(seitenOptionen(s), async (seite) => {
      const u = await zahlungStarten(seite, s);
      s.sitzung = () => { throw { code: 'anmeldung', text: '', wert: 401 }; };
      await u.vor(3000);
      assert.equal(seite.S.shop.zahlung, null);
      assert.equal(seite.S.fenster.art, 'anmelden');
      assert.deepEqual(u.takte(), []);
    });
  });
});

describe('orders and the thank-you page', () => {
  test('the thank-you page asks every 2.5 s only while an action waits, and at most 3 minutes', async () => {
    const wartend = bestellung(1001, 1, { aktion: { art: 'offen', text: 'Wird freigegeben', frei: false } });
    const s = server();
    await mitSeite(seitenOptionen(s), async (seite) => {
      const u = uhr(seite);
      await zurKasse(seite);
      await absenden(seite);
      s.sitzung = BEZAHLT([wartend]);
      await u.vor(3000);
      assert.equal(seite.S.shop.seite, 'danke');
      const nach = fragen(seite);
      assert.deepEqual(u.takte(), [2500]);
      await u.vor(2500 * 4);
      assert.equal(fragen(seite), nach + 4);
      // Released: no further question.
      s.sitzung = BEZAHLT([bestellung(1001, 1, { aktion: { art: 'offen', text: 'In deiner Bibliothek', frei: true } })]);
      await u.vor(2500);
      assert.equal(fragen(seite), nach + 5);
      assert.match(seite.$('#haupt .best-aktion').textContent, /In deiner Bibliothek/);
      assert.deepEqual(u.takte(), []);

      // Never beyond 3 minutes after the page opened.
      const zeiten = [];
      s.sitzung = () => {
        zeiten.push(u.jetzt - seite.S.shop.danke.beginn);
        return BEZAHLT([wartend]);
      };
      seite.S.shop.danke.bestellungen = [wartend];
      seite.A.dankeWarten();
      await u.vor(200_000);
      assert.deepEqual(u.takte(), []);
      assert.ok(Math.max(...zeiten) <= 180_000 + 2500, String(Math.max(...zeiten)));
      assert.ok(Math.max(...zeiten) > 175_000, String(Math.max(...zeiten)));
      // Other kinds never wait.
      seite.S.shop.danke = { ...seite.S.shop.danke, beginn: u.jetzt, bestellungen: [bestellung(1, 1, { aktion: { art: 'bearbeitung', frei: false } })] };
      seite.A.dankeWarten();
      assert.deepEqual(u.takte(), []);
    });
  });

  test('a replaced thank-you record ends the re-asking at its next step', async () => {
    const s = server({ sitzung: BEZAHLT([bestellung(1001, 1, { aktion: { art: 'offen', frei: false } })]) });
    await mitSeite(seitenOptionen(s), async (seite) => {
      const u = uhr(seite);
      seite.S.shop.danke = { ...BEZAHLT([bestellung(1001, 1, { aktion: { art: 'offen', frei: false } })]), sitzung: 'cs_1', beginn: u.jetzt };
      seite.A.dankeWarten();
      assert.deepEqual(u.takte(), [2500]);
      seite.S.shop.danke = null;
      await u.vor(2500);
      assert.equal(fragen(seite), 0);
      assert.deepEqual(u.takte(), []);
    });
  });

  test('the list, an order\'s page and a resent confirmation in both places', async () => {
    const b = bestellung(1001, 1, { weitere: [{ id: 1002, produkt: 'Karte 3' }] });
    const erneut = bestellung(1001, 1, { bestaetigung: { gesendet: true, an: 'neu@example.org' }, weitere: [{ id: 1002, produkt: 'Karte 3' }] });
    const s = server({
      bestellungen: () => ({ bestellungen: [
        { id: 1001, nummer: 'TW-1001', produkt: 'Karte 1', datum: '01.02.2026', betrag: '10,00 €', stand: ['Bezahlt', 'erledigt'] },
        { id: 1002, nummer: 'TW-1002', produkt: 'Karte 3', datum: '01.02.2026', betrag: '5,00 €', stand: ['Seltsam', 'anders'] },
      ] }),
      bestellung: (werte) => (werte.weg.endsWith('/bestaetigung') ? { text: 'Noch einmal gesendet.', bestellung: erneut } : { bestellung: b }),
    });
    await mitSeite(seitenOptionen(s), async (seite) => {
      seite.S.shop.danke = { ...BEZAHLT([b]), sitzung: 'cs_1', beginn: 0 };
      seite.innen('tun')['shop-bestellungen']();
      assert.equal(seite.$('#haupt [data-schluessel="best-laedt"]').textContent, '…');
      await leeren();
      assert.equal(seite.$('#haupt > .ansicht').getAttribute('data-schluessel'), 'shop:bestellungen');
      const zeilen = seite.$$('#haupt .best-tabelle tbody tr');
      assert.equal(zeilen.length, 2);
      assert.deepEqual(zeilen.map((z) => z.querySelector('.pille').className), ['pille gruen', 'pille neutral']);
      zeilen[0].querySelector('td:nth-child(2)').dispatchEvent(new seite.window.MouseEvent('click', { bubbles: true }));
      await leeren();
      assert.deepEqual(befehle(seite, 'kasse', 'bestellung/1001').length, 1);
      assert.equal(seite.$('#haupt .titelzeile').textContent, 'Bestellung TW-1001');
      const kasten = seite.$('#haupt [data-schluessel="bestellung-1001"] .bestellung');
      assert.match(kasten.textContent, /gesendet an ada@example\.org/);
      assert.match(kasten.textContent, /Zur selben Bestellung gehören auch: Karte 3/);
      seite.klicke('#haupt [data-tun="kasse-bestaetigung"]');
      await leeren();
      assert.deepEqual(rein(befehle(seite, 'kasse', 'bestellung/1001/bestaetigung')[0].werte.felder), {});
      assert.deepEqual(meldungen(seite), ['Noch einmal gesendet.']);
      assert.match(seite.$('#haupt .bestellung').textContent, /gesendet an neu@example\.org/);
      assert.equal(seite.$('#haupt [data-tun="kasse-bestaetigung"]'), null);
      assert.equal(seite.S.shop.danke.bestellungen[0].bestaetigung.an, 'neu@example.org');
    });
  });

  test('the order box leaves out what the order lacks', async () => {
    await mitSeite(seitenOptionen(server()), async (seite) => {
      const zeige = (b) => {
        Object.assign(seite.S, { ansicht: 'shop' });
        Object.assign(seite.S.shop, { seite: 'bestellung', bestellung: b });
        seite.zeichne();
        return seite.$('#haupt .bestellung');
      };
      const voll = zeige(bestellung(1, 1, { bestaetigung: { gesendet: false, an: 'a@b.c', ruecklaeufer_text: 'Kam zurück' } }));
      assert.equal(voll.querySelectorAll('.best-fakt').length, 6);
      assert.match(voll.textContent, /geht an a@b\.c/);
      assert.equal(voll.querySelector('[data-tun="kasse-bestaetigung"]'), null);
      assert.equal(voll.querySelector('.warnung').textContent, 'Kam zurück');
      assert.deepEqual([...voll.querySelectorAll('[data-tun="kasse-pdf"]')].map((k) => [k.getAttribute('data-wert'), k.getAttribute('data-karte')]),
        [['rechnung:1', '1'], ['vertrag:0', '1']]);
      const karg = zeige(bestellung(2, 1, { betrag: undefined, zahlart: undefined, bestaetigung: undefined, unterlagen: [] }));
      assert.deepEqual([...karg.querySelectorAll('.best-fakt dt')].map((d) => d.textContent), ['Bestellung', 'Datum']);
      assert.equal(karg.querySelector('.warnung'), null);
      assert.equal(karg.querySelector('.best-weitere'), null);
    });
  });

  test('documents: art and number, a number 0, empty or not a number sends null', async () => {
    const faelle = [['rechnung:1', 'rechnung', 1], ['vertrag:0', 'vertrag', null], ['vertrag:', 'vertrag', null],
      ['rechnung:x', 'rechnung', null], ['agb', 'agb', null], ['rechnung:12', 'rechnung', 12]];
    const optionen = seitenOptionen(server());
    let fehlt = false;
    optionen.antworten.kasse_pdf = () => {
      if (fehlt) throw { code: 'anmeldung', text: '', wert: 401 };
      return null;
    };
    await mitSeite(optionen, async (seite) => {
      for (const [wert, art, nr] of faelle) {
        await seite.innen('tun')['kasse-pdf'](wert, 1001);
        assert.deepEqual(rein(befehle(seite, 'kasse_pdf').at(-1).werte), { kauf: 1001, art, nr }, wert);
      }
      // A document's "anmeldung" is only shown.
      fehlt = true;
      await seite.innen('tun')['kasse-pdf']('rechnung:1', 1001);
      await leeren();
      assert.equal(seite.S.angemeldet, true);
      assert.equal(meldungen(seite).length, 1);
    });
  });
});
