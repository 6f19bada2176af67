// The launcher's update on the page: the silent check and its timer, the four places that offer
// a newer version, the release notes, the dialog with its pause of running jobs under a fake
// clock, its phases, the progress in place and its failures.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { aufgeschoben, leeren, mitSeite, rein, startAntwort } from './hilfe.mjs';

const HINWEISE = '{"de":"Kleine Verbesserungen.\\nSchneller.","en":"Small improvements."}';
const NEU = { bereit: true, weg: 'ersatz', version: '0.3.0', hinweise: HINWEISE };
const KONTO = { angemeldet: true, konto: { name: 'Ada', mail: 'ada@example.org' }, offline: false };

const zaehle = (seite, befehl) => seite.aufrufe.filter((a) => a.befehl === befehl).length;
const meldungen = (seite) => seite.$$('#meldungen .meldung').map((m) => m.textContent);
const status = (seite) => seite.$('[data-schluessel="launcher"] .status')?.textContent ?? null;

function inhalt(karte, zustand) {
  return {
    karte, schluessel: `k${karte}`, version: '1.0', art: 'karte',
    lokal: { installiert: false, version: null, update: false, beigaben: [], auftrag: zustand ? { karte, zustand, schritt: 'laden' } : null },
  };
}

// Everywhere an update can show: the header's dot and menu entry, the library banner, the
// settings section's button.
function orte(seite) {
  seite.S.klappe = true;
  seite.S.ansicht = 'bibliothek';
  seite.zeichne();
  const gefunden = {
    punkt: Boolean(seite.$('#kopf .update-punkt')),
    menue: Boolean(seite.$('#kopf .klappe-update')),
    banner: Boolean(seite.$('#haupt .update-banner')),
  };
  seite.S.klappe = false;
  seite.S.ansicht = 'einstellungen';
  seite.zeichne();
  gefunden.einstellungen = Boolean(seite.$('[data-schluessel="launcher"] .knopf-orange[data-tun="update-fragen"]'));
  return gefunden;
}

describe('the check', () => {
  test('silent at start and every 4 h; nothing shows before the first answer', async (t) => {
    const start = aufgeschoben();
    const antwort = aufgeschoben();
    let pruefen = () => antwort.versprechen;
    await mitSeite({ antworten: { start: () => start.versprechen, konto: KONTO, update_pruefen: () => pruefen() } }, async (seite) => {
      t.mock.timers.enable({ apis: ['setTimeout'] });
      start.erfuellen(startAntwort({ angemeldet: true }));
      await leeren();
      assert.equal(zaehle(seite, 'update_pruefen'), 1);
      assert.deepEqual(orte(seite), { punkt: false, menue: false, banner: false, einstellungen: false });
      assert.equal(status(seite), null, 'no status line before the first answer');
      antwort.erfuellen(NEU);
      await leeren();
      assert.deepEqual(orte(seite), { punkt: true, menue: true, banner: true, einstellungen: true });
      assert.equal(status(seite), 'Version 0.3.0 ist da.');

      pruefen = () => { throw { code: 'netz', text: '', wert: null }; };
      t.mock.timers.tick(14400000 - 1);
      await leeren();
      assert.equal(zaehle(seite, 'update_pruefen'), 1);
      t.mock.timers.tick(1);
      await leeren();
      assert.equal(zaehle(seite, 'update_pruefen'), 2);
      assert.equal(seite.S.update.version, '0.3.0', 'a failed silent check keeps the offer');
      assert.deepEqual(meldungen(seite), []);
    });
  });

  test('a null version: up to date in the settings, nowhere else, and asking only redraws', async () => {
    await mitSeite({ antworten: { start: startAntwort({ angemeldet: true }), konto: KONTO, update_pruefen: { bereit: true, weg: 'ersatz', version: null, hinweise: '' } } }, async (seite) => {
      assert.deepEqual(orte(seite), { punkt: false, menue: false, banner: false, einstellungen: false });
      assert.equal(status(seite), 'Der Launcher ist aktuell.');
      seite.innen('tun')['update-fragen']();
      assert.equal(seite.S.fenster, null);
    });
  });

  test('signed out: no dot and no menu entry, but the banner and the settings offer it', async () => {
    const oo = { liste: [], aktiv: null, ziel: '/oo', laedt: false, banner_weg: false };
    await mitSeite({ antworten: { update_pruefen: NEU, openomsi_stand: oo } }, async (seite) => {
      assert.deepEqual(orte(seite), { punkt: false, menue: false, banner: true, einstellungen: true });
      seite.S.ansicht = 'bibliothek';
      seite.zeichne();
      assert.deepEqual(seite.$$('#haupt .banner').map((b) => b.dataset.schluessel), ['update-banner', 'oo-banner-angebot'],
        'the update\'s banner before the add-on\'s');
    });
  });

  test('the visible check shows its loading line, and its failure clears the offer with a message', async () => {
    let antwort = aufgeschoben();
    await mitSeite({ antworten: { update_pruefen: () => antwort.versprechen } }, async (seite) => {
      antwort.erfuellen(NEU);
      await leeren();
      seite.S.ansicht = 'einstellungen';
      seite.zeichne();
      antwort = aufgeschoben();
      seite.klicke('[data-tun="update-suchen"]');
      assert.equal(status(seite), 'Suche nach Updates');
      assert.equal(seite.S.update.version, '0.3.0');
      antwort.ablehnen({ code: 'update_aktuell', text: '', wert: null });
      await leeren();
      assert.equal(seite.S.update, null);
      assert.equal(status(seite), null);
      assert.deepEqual(meldungen(seite), ['Der Launcher ist schon aktuell.']);
    });
  });
});

describe('the notes', () => {
  test('a {de, en} text in the current language, German when English is missing, plain text as it is, empty hides the box', async () => {
    await mitSeite({ antworten: { update_pruefen: NEU } }, async (seite) => {
      const hinweis = (roh, sprache = 'de') => {
        seite.S.update.hinweise = roh;
        seite.S.sprache = sprache;
        seite.S.fenster = { art: 'update' };
        seite.zeichne();
        return seite.$('#fenster .upd-hinweise')?.textContent ?? '';
      };
      assert.equal(hinweis(HINWEISE), 'Kleine Verbesserungen.\nSchneller.');
      assert.equal(hinweis('Nur Text.'), 'Nur Text.');
      assert.equal(hinweis('[1, 2]'), '[1, 2]');
      assert.equal(hinweis(''), '');
      assert.equal(hinweis(HINWEISE, 'en'), 'Small improvements.');
      assert.equal(hinweis('{"de":"Nur deutsch."}', 'en'), 'Nur deutsch.');
      seite.S.sprache = 'de';
      seite.S.update.hinweise = HINWEISE;
      seite.S.fenster = null;
      seite.zeichne();

      seite.klicke('#haupt .update-banner [data-tun="update-fragen"]');
      const box = seite.$('#fenster .dialog');
      assert.ok(box.classList.contains('breit'));
      assert.equal(box.querySelector('.upd-hinweise').textContent, 'Kleine Verbesserungen.\nSchneller.');
      assert.equal(box.querySelector('h2').textContent, 'Update auf 0.3.0');
      seite.S.update.hinweise = '';
      seite.zeichne();
      assert.equal(seite.$('#fenster .upd-hinweise'), null);
      assert.equal(seite.$('#fenster .upd-neu'), null);
    });
  });
});

describe('the dialog', () => {
  // A fake clock for the page's later work: `weiter(ms)` moves it and runs what fell due.
  function uhr(seite) {
    const dienste = seite.innen('dienste');
    const u = { jetzt: 1000, warte: [] };
    dienste.jetzt = () => u.jetzt;
    dienste.spaeter = (handler, ms) => { u.warte.push({ handler, bis: u.jetzt + ms }); };
    u.weiter = async (ms) => {
      const ende = u.jetzt + ms;
      for (;;) {
        u.warte.sort((a, b) => a.bis - b.bis);
        if (!u.warte.length || u.warte[0].bis > ende) break;
        const naechste = u.warte.shift();
        u.jetzt = naechste.bis;
        naechste.handler();
        await leeren(2);
      }
      u.jetzt = ende;
      await leeren();
    };
    return u;
  }

  test('with two jobs running: warns, pauses each once, looks every 300 ms, then downloads with the bar in place', async () => {
    const installieren = aufgeschoben();
    await mitSeite({
      antworten: {
        update_pruefen: NEU, abbrechen: null, update_installieren: () => installieren.versprechen,
      },
    }, async (seite) => {
      const u = uhr(seite);
      seite.S.inhalte = [inhalt(1, 'laeuft'), inhalt(2, 'wartet'), inhalt(3, 'angehalten')];
      seite.klicke('#haupt .update-banner [data-tun="update-fragen"]');
      assert.match(seite.$('#fenster .warnung').textContent, /Gerade laufen 2 Installationen/);
      assert.equal(seite.$('#fenster [data-tun="update-los"]').textContent, 'Anhalten und installieren');
      seite.klicke('#fenster [data-tun="update-los"]');
      await leeren();
      assert.equal(seite.$('#fenster [data-update-schritt]').textContent, 'Installationen werden angehalten');
      assert.equal(seite.$('#fenster [data-tun="zu"]'), null, 'no close button in a phase');
      assert.deepEqual(rein(seite.aufrufe.filter((a) => a.befehl === 'abbrechen').map((a) => a.werte)), [{ karte: 1 }, { karte: 2 }]);
      await seite.innen('tun')['update-los']();
      seite.taste(seite.document.body, 'Escape');
      seite.klicke('#fenster [data-vorhang]');
      await leeren();
      assert.equal(seite.S.fenster.phase, 'anhalten', 'neither Escape, the backdrop nor a second press');
      assert.equal(zaehle(seite, 'abbrechen'), 2);

      seite.S.inhalte[0].lokal.auftrag.zustand = 'angehalten';
      await u.weiter(300);
      assert.equal(zaehle(seite, 'update_installieren'), 0, 'one still waits');
      seite.S.inhalte[1].lokal.auftrag = null;
      await u.weiter(299);
      assert.equal(zaehle(seite, 'update_installieren'), 0);
      await u.weiter(1);
      assert.deepEqual(rein(seite.aufrufe.find((a) => a.befehl === 'update_installieren').werte), { weg: 'ersatz' });
      assert.equal(seite.$('#fenster [data-update-schritt]').textContent, 'Update wird geladen');

      const breite = seite.$('#fenster [data-update-breite]');
      for (const [stand, prozent, text] of [
        [{ geladen: 1, gesamt: 3 }, '33.3%', '33 %'],
        [{ geladen: 5, gesamt: null }, '0%', '0 %'],
        [{ geladen: 9, gesamt: 4 }, '100%', '100 %'],
      ]) {
        seite.ereignis('update', stand);
        assert.equal(seite.$('#fenster [data-update-breite]'), breite, 'moved in place');
        assert.equal(breite.style.width, prozent);
        assert.equal(seite.$('#fenster [data-update-prozent]').textContent, text);
      }
      installieren.erfuellen(null);
      await leeren();
      assert.equal(seite.S.fenster.phase, 'fertig');
      assert.equal(seite.$('#fenster [data-update-schritt]').textContent, 'Update wird installiert, der Launcher startet gleich neu');
      assert.equal(seite.$('#fenster [data-update-prozent]').textContent, '100 %');
    });
  });

  test('jobs that never stop: after 60 s it goes on, the refusal closes the dialog with its message', async () => {
    await mitSeite({
      antworten: {
        update_pruefen: NEU, abbrechen: () => { throw { code: 'intern', text: '', wert: null }; },
        update_installieren: () => { throw { code: 'laeuft_noch', text: '', wert: null }; },
      },
    }, async (seite) => {
      const u = uhr(seite);
      seite.S.inhalte = [inhalt(1, 'laeuft')];
      seite.klicke('#haupt .update-banner [data-tun="update-fragen"]');
      assert.equal(seite.$('#fenster .warnung').textContent, 'Gerade läuft eine Installation. Sie wird vorher angehalten und lässt sich nach dem Neustart fortsetzen.');
      seite.klicke('#fenster [data-tun="update-los"]');
      await leeren();
      await u.weiter(59999);
      assert.equal(zaehle(seite, 'update_installieren'), 0);
      assert.equal(zaehle(seite, 'abbrechen'), 1, 'one cancel per job');
      await u.weiter(1);
      assert.equal(zaehle(seite, 'update_installieren'), 1);
      assert.equal(seite.S.fenster, null);
      assert.deepEqual(meldungen(seite), ['Dafür muss die laufende Installation erst fertig oder angehalten sein.']);
    });
  });

  test('without jobs it downloads at once; an event outside a phase does nothing; a failure shows its text', async () => {
    await mitSeite({
      antworten: { update_pruefen: { ...NEU, weg: 'signiert' }, update_installieren: () => { throw { code: 'update_pruefsumme', text: '', wert: null }; } },
    }, async (seite) => {
      seite.klicke('#haupt .update-banner [data-tun="update-fragen"]');
      assert.equal(seite.$('#fenster .warnung'), null);
      assert.equal(seite.$('#fenster [data-tun="update-los"]').textContent, 'Jetzt aktualisieren');
      const vorher = seite.$('#fenster').innerHTML;
      seite.ereignis('update', { geladen: 1, gesamt: 2 });
      assert.equal(seite.$('#fenster').innerHTML, vorher);
      seite.klicke('#fenster [data-tun="update-los"]');
      await leeren();
      assert.deepEqual(rein(seite.aufrufe.find((a) => a.befehl === 'update_installieren').werte), { weg: 'signiert' });
      assert.equal(seite.S.fenster, null);
      assert.deepEqual(meldungen(seite), ['Das geladene Update war nicht in Ordnung und wurde verworfen. Bitte versuch es später noch einmal.']);
    });
  });
});
