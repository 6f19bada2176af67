// The search for existing installations: its section of the settings page, the dialog with its
// progress in place, the cancel, the result rows with their adopt buttons, the question that
// returns to the result, and the adoption's messages and errors.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { aufgeschoben, leeren, mitSeite, rein, startAntwort } from './hilfe.mjs';

function eintrag(karte, schluessel, version, titel) {
  return {
    karte, kauf: 5000 + karte, produkt: String(karte), schluessel, version, versionsname: version,
    titel: { de: titel, en: titel }, bereich: 'karte', groesse: 1024, verfuegbar: true,
    lokal: { installiert: false, version: null, update: false, auftrag: null, beigaben: [] },
  };
}

const ERGEBNIS = {
  produkte: [
    { schluessel: 'ostwalde', karte: 102, ergebnis: 'vollstaendig', gesamt: 7, passend: 7, abweichend: 0, fehlend: 0 },
    { schluessel: 'nachtlinien', karte: 301, ergebnis: 'teilweise', gesamt: 5, passend: 3, abweichend: 1, fehlend: 1 },
    { schluessel: 'brinkum', karte: null, ergebnis: 'keins', gesamt: 0, passend: 0, abweichend: 0, fehlend: 0 },
  ],
  durchsucht: 3,
};

function antworten(weiter = {}) {
  return {
    start: startAntwort({ angemeldet: true, omsi: { gueltig: true, pfad: '/spiele/OMSI 2' } }, { omsi_pfad: '/spiele/OMSI 2' }),
    konto: { angemeldet: true, konto: { name: 'Ada', mail: 'ada@example.org' }, offline: false },
    server_stand: { ok: true },
    katalog: { katalog: { wurzel: 'http://127.0.0.1:9/', produkte: [] } },
    bibliothek: {
      inhalte: [eintrag(101, 'ostwalde', '1.0', 'Ostwalde'), eintrag(102, 'ostwalde', '1.1', 'Ostwalde'),
        eintrag(301, 'nachtlinien', '2.0', 'Nachtlinien')],
      offline: false,
    },
    vorhandene_abbrechen: null,
    ...weiter,
  };
}

// An answer that a test changes as it goes: a value, or a function that may throw.
const jeweils = (holen) => (werte) => {
  const a = holen();
  return typeof a === 'function' ? a(werte) : a;
};
const befehle = (seite, name) => rein(seite.aufrufe.filter((a) => a.befehl === name).map((a) => a.werte));
const meldungen = (seite, art) => seite.$$(`#meldungen .meldung${art ? '.' + art : ''}`).map((m) => m.textContent);

async function einstellungenAuf(seite) {
  seite.klicke('#leiste [data-wert="einstellungen"]');
  await leeren();
}

describe('search for existing installations', () => {
  test('the settings section only while signed in', async () => {
    await mitSeite({ antworten: antworten() }, async (seite) => {
      await einstellungenAuf(seite);
      const abschnitt = seite.$('#haupt [data-schluessel="vorhanden"]');
      assert.equal(abschnitt.querySelector('h2').textContent, 'Vorhandene Installationen');
      assert.equal(abschnitt.querySelector('[data-tun="suchen"]').textContent, 'Nach vorhandenen Inhalten suchen');
    });
    await mitSeite({ antworten: antworten({ start: startAntwort() }) }, async (seite) => {
      await einstellungenAuf(seite);
      assert.equal(seite.$('#haupt [data-schluessel="vorhanden"]'), null);
    });
  });

  test('progress in place, no way out but the cancel, then the result', async () => {
    const ergebnis = aufgeschoben();
    await mitSeite({ antworten: antworten({ vorhandene_suchen: () => ergebnis.versprechen }) }, async (seite) => {
      await einstellungenAuf(seite);
      seite.klicke('#haupt [data-tun="suchen"]');
      await leeren();
      assert.deepEqual(befehle(seite, 'vorhandene_suchen'), [{ schluessel: null }]);
      const box = seite.$('#fenster .dialog');
      assert.equal(box.className, 'dialog');
      assert.equal(box.querySelector('.zu'), null);
      assert.equal(seite.innen('tasteZu')(), false);
      // A second start while it runs asks nothing more.
      await seite.innen('tun').suchen();
      assert.equal(befehle(seite, 'vorhandene_suchen').length, 1);
      seite.ereignis('suche', { prozent: 37.8 });
      assert.equal(seite.$('#fenster [data-suche-prozent]').textContent, '37 %');
      assert.equal(seite.$('#fenster [data-suche-balken]').style.width, '37%');
      assert.equal(seite.$('#fenster [role="progressbar"]').getAttribute('aria-valuenow'), '37');
      seite.ereignis('suche', { prozent: null });
      assert.equal(seite.$('#fenster [data-suche-prozent]').textContent, '0 %');
      seite.klicke('#fenster [data-tun="suche-abbrechen"]');
      await leeren();
      assert.deepEqual(befehle(seite, 'vorhandene_abbrechen'), [{}]);

      ergebnis.erfuellen(ERGEBNIS);
      await leeren();
      assert.equal(seite.$('#fenster .dialog').className, 'dialog breit');
      assert.ok(seite.$('#fenster .zu'));
      const zeilen = seite.$$('#fenster .funde .fund');
      assert.deepEqual(zeilen.map((z) => z.querySelector('strong').textContent), ['Ostwalde 1.1', 'Nachtlinien']);
      assert.deepEqual(zeilen.map((z) => z.querySelector('.status').textContent), [
        'Vollständig vorhanden (7 Dateien)', 'Teilweise vorhanden: 3 von 5 Dateien passen · 1 Dateien weichen ab']);
      assert.deepEqual(zeilen.map((z) => z.querySelector('.knopf-dunkel').dataset.karte), ['102', '301']);
      // Events after the result change nothing.
      seite.ereignis('suche', { prozent: 100 });
      assert.equal(seite.$('#fenster [data-suche-prozent]'), null);
      assert.equal(seite.innen('tasteZu')(), true);
      assert.equal(seite.S.fenster, null);
    });
  });

  test('nothing found, a cancelled search and a failed one', async () => {
    let antwort = { produkte: [ERGEBNIS.produkte[2]], durchsucht: 1 };
    await mitSeite({ antworten: antworten({ vorhandene_suchen: jeweils(() => antwort) }) }, async (seite) => {
      await einstellungenAuf(seite);
      seite.klicke('#haupt [data-tun="suchen"]');
      await leeren();
      assert.equal(seite.$('#fenster .dialog p:not(.hinweis)').textContent, 'Keiner deiner Inhalte liegt schon im OMSI 2 Ordner.');
      seite.klicke('#fenster .knoepfe [data-tun="zu"]');
      await leeren();
      assert.equal(seite.S.fenster, null);

      antwort = () => { throw { code: 'abgebrochen', text: '', wert: null }; };
      seite.klicke('#haupt [data-tun="suchen"]');
      await leeren();
      assert.equal(seite.S.fenster, null);
      assert.deepEqual(meldungen(seite), []);

      antwort = () => { throw { code: 'omsi_pfad', text: '', wert: null }; };
      seite.S.ansicht = 'bibliothek';
      await seite.innen('tun').suchen('ostwalde');
      await leeren();
      assert.deepEqual(befehle(seite, 'vorhandene_suchen').at(-1), { schluessel: 'ostwalde' });
      assert.equal(seite.S.fenster, null);
      assert.equal(seite.S.ansicht, 'einstellungen');
      assert.deepEqual(meldungen(seite, 'fehler'), ['Der OMSI 2 Ordner fehlt oder stimmt nicht. Bitte trage ihn in den Einstellungen ein.']);
    });
  });

  test('the adoption asks first, returns to the result when declined, and reports what it did', async () => {
    let uebernahme = { art: 'fertig', dateien: 7 };
    await mitSeite({
      antworten: antworten({ vorhandene_suchen: ERGEBNIS, vorhandene_uebernehmen: jeweils(() => uebernahme) }),
    }, async (seite) => {
      const laden = seite.ersetze('ladeBibliothek', () => Promise.resolve());
      await einstellungenAuf(seite);
      seite.klicke('#haupt [data-tun="suchen"]');
      await leeren();
      const suche = seite.S.fenster;
      seite.klicke('#fenster [data-tun="uebernehmen-fragen"][data-karte="102"]');
      assert.equal(seite.S.fenster.art, 'frage');
      assert.equal(seite.$('#fenster h2').textContent, 'Ostwalde 1.1 übernehmen?');
      assert.match(seite.$('#fenster p').textContent, /Es wird nichts geladen/);
      // Declined: back to the result.
      seite.klicke('#fenster .knoepfe [data-tun="zu"]');
      assert.equal(seite.S.fenster, suche);
      assert.ok(seite.$('#fenster .funde'));

      seite.klicke('#fenster [data-tun="uebernehmen-fragen"][data-karte="102"]');
      seite.klicke('#fenster [data-tun="frage-ja"]');
      await leeren();
      assert.deepEqual(befehle(seite, 'vorhandene_uebernehmen'), [{ karte: 102 }]);
      assert.deepEqual(meldungen(seite, 'gut'), ['Ostwalde 1.1 ist übernommen (7 Dateien).']);
      assert.deepEqual(laden, [[true]]);

      // The partial find: a job; the text says what is fetched.
      uebernahme = { art: 'auftrag' };
      seite.klicke('#haupt [data-tun="suchen"]');
      await leeren();
      seite.klicke('#fenster [data-tun="uebernehmen-fragen"][data-karte="301"]');
      assert.match(seite.$('#fenster p').textContent, /nur die Dateien, die fehlen/);
      seite.klicke('#fenster [data-tun="frage-ja"]');
      await leeren();
      assert.ok(meldungen(seite).includes('Nachtlinien wird ergänzt.'));

      // Errors: a changed folder, an out-of-date find.
      for (const [code, text] of [
        ['geaendert', 'Seit der Suche haben sich Dateien im OMSI 2 Ordner geändert. Suche bitte noch einmal.'],
        ['unbekannt', 'Dieser Fund ist nicht mehr aktuell. Suche bitte noch einmal.'],
        ['schon_installiert', 'Eine Version dieses Inhalts ist schon installiert.'],
      ]) {
        uebernahme = () => { throw { code, text: '', wert: null }; };
        seite.klicke('#haupt [data-tun="suchen"]');
        await leeren();
        seite.klicke('#fenster [data-tun="uebernehmen-fragen"][data-karte="102"]');
        seite.klicke('#fenster [data-tun="frage-ja"]');
        await leeren();
        assert.equal(meldungen(seite, 'fehler').at(-1), text);
      }
    });
  });
});
