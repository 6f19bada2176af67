// The support view in the page: the read memory in local storage through a sign-in's life, the
// badge, the loads in the background and by the user, the file choice, sending, and the
// limits.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { aufgeschoben, leeren, mitSeite, rein, startAntwort } from './hilfe.mjs';

const KONTO = { name: 'Lovelace', vorname: 'Ada', mail: 'ada@example.org', links: {} };

function zeile(id, letzteAntwort, weiter = {}) {
  return {
    id, nummer: `#${1000 + id}`, betreff: `Frage ${id}`, status: 'offen', status_name: 'Offen',
    zuletzt: 1718280000, letzte_art: 'antwort', letzte_antwort: letzteAntwort, ...weiter,
  };
}

function ticket(id, eintraege, weiter = {}) {
  return {
    ok: true,
    ticket: { id, nummer: `#${1000 + id}`, betreff: `Frage ${id}`, status: 'offen', status_name: 'Offen', angelegt: 1718280000, ...weiter },
    eintraege,
  };
}

// A signed-in start whose list the test can change; `gelesen` is local storage's memory then.
function angemeldet({ liste = [], grenzen, gelesen, antworten = {}, vorher } = {}) {
  const stand = { liste };
  return {
    stand,
    optionen: {
      antworten: {
        start: startAntwort({ angemeldet: true }),
        konto: { angemeldet: true, konto: KONTO },
        bibliothek: { inhalte: [], offline: false },
        support: (werte) => (werte.weg === null
          ? { ok: true, tickets: stand.liste, ...(grenzen ? { grenzen } : {}) }
          : stand.ticket(werte.weg)),
        ...antworten,
      },
      vorher(window, ersatz) {
        if (gelesen !== undefined) window.localStorage.setItem('support_gelesen', JSON.stringify(gelesen));
        if (vorher) vorher(window, ersatz);
      },
    },
  };
}

const gespeichert = (seite) => JSON.parse(seite.window.localStorage.getItem('support_gelesen'));
const meldungen = (seite) => seite.$$('#meldungen .meldung').map((m) => m.textContent);
const badge = (seite) => seite.$('#leiste [data-schluessel="support"] .neu-zahl');
const befehle = (seite, name) => seite.aufrufe.filter((a) => a.befehl === name);

async function supportOeffnen(seite) {
  seite.klicke('#leiste [data-schluessel="support"]');
  await leeren();
}

describe('the read memory', () => {
  test('a start purges the old keys, and signed out the memory too', async () => {
    const alte = (window) => {
      window.localStorage.setItem('support_gelesen', '{"1":5}');
      window.localStorage.setItem('support_gelesen_ada', '{}');
      window.localStorage.setItem('support_gelesen_', '{}');
      window.localStorage.setItem('anderes', 'bleibt');
    };
    await mitSeite({ vorher: alte }, (seite) => {
      assert.deepEqual(Object.keys(seite.window.localStorage).sort(), ['anderes']);
    });
    const { optionen } = angemeldet({ vorher: alte, liste: [zeile(1, 9)] });
    await mitSeite(optionen, (seite) => {
      assert.deepEqual(Object.keys(seite.window.localStorage).sort(), ['anderes', 'support_gelesen']);
      // The kept memory counts: ticket 1's reply 9 is newer than the 5 seen.
      assert.deepEqual(gespeichert(seite), { 1: 5 });
      assert.equal(badge(seite).textContent, '1');
    });
  });

  test('after a sign-in everything counts as read; sign-out and expiry remove the memory', async () => {
    const { optionen } = angemeldet({ liste: [zeile(1, 7), zeile(2, 0), zeile(3, null)] });
    await mitSeite(optionen, async (seite) => {
      assert.deepEqual(gespeichert(seite), { 1: 7, 2: 0, 3: 0 });
      assert.equal(badge(seite), null);
      assert.equal(seite.innen('supportNeu')(), 0);
      seite.innen('abgelaufen')();
      assert.equal(seite.window.localStorage.getItem('support_gelesen'), null);
      assert.deepEqual(rein(seite.S.support), {
        liste: null, grenzen: null, ticket: null, neu: null, dateien: [], fehler: null, gelesen: null, gemeldet: {},
      });
    });
    const abmelden = angemeldet({ liste: [zeile(1, 7)], antworten: { abmelden: null } });
    await mitSeite(abmelden.optionen, async (seite) => {
      assert.ok(gespeichert(seite));
      seite.klicke('#kopf .konto > button');
      seite.klicke('[data-tun="abmelden"]');
      await leeren();
      assert.equal(seite.window.localStorage.getItem('support_gelesen'), null);
      assert.equal(seite.S.ansicht, 'bibliothek');
    });
  });

  test('showing a ticket moves the memory on to its newest staff reply', async () => {
    const { optionen, stand } = angemeldet({ liste: [zeile(4, 20)], gelesen: { 4: 10 } });
    stand.ticket = () => ticket(4, [
      { id: 10, art: 'antwort', zeit: 1, text: 'a', anhaenge: [] },
      { id: 20, art: 'antwort', zeit: 2, text: 'b', anhaenge: [] },
      { id: 30, art: 'kunde', zeit: 3, text: 'c', anhaenge: [] },
    ], { status: 'bearbeitung', status_name: 'In Arbeit' });
    await mitSeite(optionen, async (seite) => {
      assert.equal(badge(seite).textContent, '1');
      assert.equal(badge(seite).getAttribute('aria-label'), 'Neue Antwort');
      await supportOeffnen(seite);
      assert.ok(seite.$('.sup-zeile.ungelesen .pille.orange'));
      seite.klicke('.sup-zeile[data-wert="4"]');
      await leeren();
      assert.deepEqual(rein(befehle(seite, 'support').at(-1).werte), { weg: '4' });
      assert.deepEqual(gespeichert(seite), { 4: 20 });
      assert.equal(badge(seite), null);
      // The row takes the ticket's status.
      assert.equal(seite.S.support.liste[0].status_name, 'In Arbeit');
    });
  });
});

describe('loads', () => {
  test('a background load announces each new reply once, none for the open ticket', async () => {
    const { optionen, stand } = angemeldet({ liste: [zeile(1, 5), zeile(2, 6)] });
    stand.ticket = (weg) => ticket(Number(weg), []);
    await mitSeite(optionen, async (seite) => {
      const laden = seite.innen('ladeSupport');
      assert.deepEqual(meldungen(seite), []);
      stand.liste = [zeile(1, 8), zeile(2, 9)];
      await laden(true);
      assert.deepEqual(meldungen(seite), ['Neue Antwort auf dein Ticket #1001.', 'Neue Antwort auf dein Ticket #1002.']);
      assert.equal(badge(seite).textContent, '2');
      await laden(true);
      assert.equal(meldungen(seite).length, 2);

      // Ticket 2 is open: its new reply gives no message; ticket 1's does.
      await supportOeffnen(seite);
      seite.klicke('.sup-zeile[data-wert="2"]');
      await leeren();
      stand.liste = [zeile(1, 11), zeile(2, 12)];
      await laden(true);
      assert.deepEqual(meldungen(seite).slice(2), ['Neue Antwort auf dein Ticket #1001.']);

      // A load the user started marks what it finds without a message.
      seite.klicke('[data-tun="sup-liste"]');
      await leeren();
      assert.equal(seite.S.support.gemeldet[2], 12);
      stand.liste = [zeile(1, 13), zeile(2, 12)];
      await laden(false);
      await laden(true);
      assert.equal(meldungen(seite).length, 3);
    });
  });

  test('a failed load speaks only when the user started it', async () => {
    const { optionen } = angemeldet({
      antworten: { support: () => { throw { code: 'netz', text: 'weg', wert: null }; } },
    });
    await mitSeite(optionen, async (seite) => {
      assert.deepEqual(meldungen(seite), []);
      await supportOeffnen(seite);
      assert.equal(meldungen(seite).length, 1);
      assert.equal(seite.$('.sup-warten').textContent, '…');
    });
  });

  test('an answer that arrives after a sign-out is dropped', async () => {
    const spaet = aufgeschoben();
    let erste = true;
    const { optionen } = angemeldet({
      antworten: {
        abmelden: null,
        support: () => {
          if (!erste) return spaet.versprechen;
          erste = false;
          return { ok: true, tickets: [] };
        },
      },
    });
    await mitSeite(optionen, async (seite) => {
      await supportOeffnen(seite);
      seite.klicke('#kopf .konto > button');
      seite.klicke('[data-tun="abmelden"]');
      await leeren();
      spaet.erfuellen({ ok: true, tickets: [zeile(1, 3)] });
      await leeren();
      assert.equal(seite.S.support.liste, null);
      assert.equal(seite.window.localStorage.getItem('support_gelesen'), null);
    });
  });
});

describe('the forms', () => {
  const wahl = (name, ok, fehler, groesse = 100) => ({ kennung: ok ? `${name}`.padEnd(24, '0') : null, name, groesse, ok, fehler });

  test('six files under the default limit keep five; two refused files of one name give one text', async () => {
    const antworten = {
      support_dateien_waehlen: [
        ...['a', 'b', 'c', 'd', 'e', 'f'].map((n) => wahl(n, true, null)),
        wahl('x.exe', false, 'typ'), wahl('x.exe', false, 'typ'), wahl('leer.txt', false, 'leer', 0),
      ],
    };
    const { optionen } = angemeldet({ antworten });
    await mitSeite(optionen, async (seite) => {
      await supportOeffnen(seite);
      seite.klicke('.leerstand [data-tun="sup-neu"]');
      seite.$('input[name="betreff"]').value = 'Hallo';
      seite.$('textarea[name="text"]').value = 'Es hakt.';
      seite.klicke('[data-tun="sup-dateien"]');
      await leeren();
      assert.deepEqual(rein(seite.S.support.dateien.map((d) => d.name)), ['a', 'b', 'c', 'd', 'e']);
      assert.equal(seite.$('.sup-fehler').textContent,
        'Höchstens 5 Dateien je Nachricht. x.exe: Diese Dateiart ist nicht erlaubt. leer.txt: Die Datei ist leer.');
      // The typed text stayed through the redraw.
      assert.equal(seite.$('input[name="betreff"]').value, 'Hallo');
      assert.equal(seite.$('textarea[name="text"]').value, 'Es hakt.');
      const weg = seite.$('.sup-datei [data-tun="sup-datei-weg"]');
      assert.equal(weg.getAttribute('aria-label'), 'Entfernen: a');
      seite.klicke('.sup-datei [data-wert="a00000000000000000000000"]');
      assert.equal(seite.S.support.dateien.length, 4);
    });
  });

  test('a failed send keeps text and files; a successful one shows the ticket', async () => {
    let antwort = () => { throw { code: 'anhang_weg', text: '', wert: null }; };
    const { optionen } = angemeldet({
      antworten: {
        support_dateien_waehlen: [wahl('log', true, null)],
        support_senden: (werte) => antwort(werte),
      },
    });
    await mitSeite(optionen, async (seite) => {
      seite.A.produkte = () => [{ schluessel: 'p', titel: 'Ostwalde', versionen: [{ karte: 3 }, { karte: 4, nur_lokal: true }] }];
      seite.A.titel = (p) => p.titel;
      seite.A.vname = (v) => `V${v.karte}`;
      await supportOeffnen(seite);
      seite.klicke('[data-tun="sup-neu"]');
      assert.deepEqual(seite.$$('select[name="inhalt"] option').map((o) => [o.value, o.textContent]),
        [['', 'Kein bestimmter Inhalt'], ['3', 'Ostwalde, V3']]);
      seite.klicke('[data-tun="sup-dateien"]');
      await leeren();
      seite.$('input[name="betreff"]').value = 'Ladefehler';
      seite.$('select[name="inhalt"]').value = '3';
      seite.$('textarea[name="text"]').value = 'Bleibt stehen.';
      const form = seite.$('form[data-form="sup-neu"]');
      form.dispatchEvent(new seite.window.Event('submit', { bubbles: true, cancelable: true }));
      // A second submit while the first is under way sends nothing.
      form.dispatchEvent(new seite.window.Event('submit', { bubbles: true, cancelable: true }));
      await leeren();
      assert.deepEqual(rein(befehle(seite, 'support_senden').map((a) => a.werte)), [
        { text: 'Bleibt stehen.', dateien: ['log'.padEnd(24, '0')], betreff: 'Ladefehler', inhalt: 3 },
      ]);
      assert.equal(seite.$('.sup-fehler').textContent, 'Eine gewählte Datei ist nicht mehr da. Bitte wähle sie noch einmal.');
      assert.equal(seite.$('textarea[name="text"]').value, 'Bleibt stehen.');
      assert.equal(seite.$('select[name="inhalt"]').value, '3');
      assert.equal(seite.S.support.dateien.length, 1);

      antwort = () => ticket(9, [{ id: 1, art: 'kunde', zeit: 1718280000, text: 'Bleibt\nstehen.', anhaenge: [{ kennung: 'f'.repeat(32), name: 'log', groesse: 2048 }] }]);
      seite.$('form[data-form="sup-neu"]').dispatchEvent(new seite.window.Event('submit', { bubbles: true, cancelable: true }));
      await leeren();
      assert.ok(meldungen(seite).includes('Dein Ticket ist eröffnet. Wir melden uns hier und per Mail.'));
      assert.equal(seite.S.support.dateien.length, 0);
      assert.equal(seite.$('.sup-eintrag.kunde .sup-eintrag-text').textContent, 'Bleibt\nstehen.');
      assert.equal(seite.$('.sup-anhang').textContent, 'log (2 KB)');
      // Not in the list yet: the list loads again in the background.
      assert.equal(befehle(seite, 'support').filter((a) => a.werte.weg === null).length, 3);
      seite.klicke('.sup-anhang');
      await leeren();
      assert.deepEqual(rein(befehle(seite, 'support_anhang')[0].werte), { kennung: 'f'.repeat(32) });
    });
  });

  test('a resolved ticket shows its box instead of the reply form', async () => {
    const { optionen, stand } = angemeldet({ liste: [zeile(5, 0, { status: 'erledigt', status_name: 'Erledigt' })] });
    stand.ticket = () => ticket(5, [], { status: 'erledigt', status_name: 'Erledigt' });
    await mitSeite(optionen, async (seite) => {
      await supportOeffnen(seite);
      assert.ok(seite.$('.sup-zeile .pille.gruen'));
      seite.klicke('.sup-zeile');
      await leeren();
      assert.equal(seite.$('form[data-form="sup-antwort"]'), null);
      assert.match(seite.$('.sup-erledigt').textContent, /^Dieses Ticket ist erledigt\./);
      seite.klicke('.sup-erledigt [data-tun="sup-neu"]');
      assert.ok(seite.$('form[data-form="sup-neu"]'));
    });
  });

  test('the limits fall back key by key; the hint only as a whole', async () => {
    const { optionen } = angemeldet({ grenzen: { betreff: 80, dateien: 2, datei: 2097152, arten: 'PDF' } });
    await mitSeite(optionen, async (seite) => {
      await supportOeffnen(seite);
      seite.klicke('[data-tun="sup-neu"]');
      assert.equal(seite.$('input[name="betreff"]').maxLength, 80);
      assert.equal(seite.$('textarea[name="text"]').maxLength, 5000);
      assert.equal(seite.$('.sup-anhaenge .hinweis').textContent,
        'Bis zu 2 Dateien je Nachricht, je höchstens 2,0 MB. Erlaubt sind PDF.');
      seite.S.support.grenzen = null;
      seite.zeichne();
      assert.equal(seite.$('input[name="betreff"]').maxLength, 150);
      assert.equal(seite.$('.sup-anhaenge .hinweis').textContent,
        'Bis zu 5 Dateien je Nachricht, je höchstens 10,0 MB. Erlaubt sind PDF, JPG, PNG, TXT.');
      seite.S.support.grenzen = { text: 'viel' };
      seite.zeichne();
      assert.equal(seite.$('textarea[name="text"]').maxLength, 5000);
    });
  });
});
