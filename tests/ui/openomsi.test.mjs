// The add-on openOMSI on the page: the silent release check and its conditions, the banner's
// offers, questions, job progress and notices, the events of a job and of an early end, the
// settings page's section and the add-on's start button.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { aufgeschoben, leeren, mitSeite, rein } from './hilfe.mjs';

const ZIEL = '/home/ada/.local/openOMSI';
const AKTIV = { ordner: '/spiele/openOMSI', version: '0.9.2', quelle: 'daneben' };

function ooStand(aenderung = {}) {
  return { liste: [], aktiv: null, ziel: ZIEL, laedt: false, banner_weg: false, ...aenderung };
}
const MIT_AKTIV = ooStand({ liste: [AKTIV, { ordner: '/alt/oo', version: null, quelle: 'gewaehlt' }], aktiv: AKTIV });

const UPDATE = { ordner: AKTIV.ordner, alt: '0.9.2', neu: '0.9.3', groesse: 3 << 20 };
function neueste(aenderung = {}) {
  return { version: '0.9.3', groesse: 1 << 20, kaputt: false, gesperrt: false, angebot: true, neuer: true, update: UPDATE, ...aenderung };
}

function spielStand(oo = 'bereit', grund = null) {
  return {
    omsi: { knopf: { zustand: 'bereit', grund: null }, weg: { art: 'exe' } },
    openomsi: { knopf: { zustand: oo, grund }, version: '0.9.2' },
  };
}

const zaehle = (seite, befehl) => seite.aufrufe.filter((a) => a.befehl === befehl).length;
const meldungen = (seite) => seite.$$('#meldungen .meldung').map((m) => m.textContent);
const banner = (seite) => seite.$('#haupt .oo-banner');

function antworten(weiter = {}) {
  return {
    openomsi_stand: ooStand(), server_stand: { openomsi: {} }, spiel_stand: spielStand('grau', 'oo_fehlt'),
    openomsi_neueste: neueste(), openomsi_ausblenden: null, openomsi_abbrechen: null, ...weiter,
  };
}

describe('the silent release check', () => {
  test('runs only with an active installation of a known version, after the server status, while offered and not running', async () => {
    const faelle = [
      ['no installation', ooStand(), {}, true, false],
      ['an installation without a version', ooStand({ aktiv: { ...AKTIV, version: null } }), {}, true, false],
      ['before the server status', MIT_AKTIV, {}, false, false],
      ['the switch offers nothing', MIT_AKTIV, { angebot: false }, true, false],
      ['all four hold', MIT_AKTIV, {}, true, true],
      ['the switch allows no start, but offers', MIT_AKTIV, { start: false }, true, true],
    ];
    await mitSeite({ antworten: antworten({ openomsi_stand: MIT_AKTIV }) }, async (seite) => {
      const still = seite.innen('ooNeuesteStill');
      for (const [name, stand, schalter, server, erwartet] of faelle) {
        seite.S.oo.stand = stand;
        seite.S.oo.neueste = null;
        seite.S.server = { openomsi: schalter };
        seite.S.ooServer = server;
        const vorher = zaehle(seite, 'openomsi_neueste');
        const spiel = zaehle(seite, 'spiel_stand');
        await still();
        await leeren();
        assert.equal(zaehle(seite, 'openomsi_neueste') - vorher, erwartet ? 1 : 0, name);
        assert.equal(seite.S.oo.neueste !== null, erwartet, name);
        assert.equal(zaehle(seite, 'spiel_stand') - spiel, erwartet ? 1 : 0, `${name}: the buttons asked again`);
      }
    });
  });

  test('a check already running starts no second; a failure says nothing and keeps the last result', async () => {
    const antwort = aufgeschoben();
    let neu = () => antwort.versprechen;
    await mitSeite({ antworten: antworten({ openomsi_stand: MIT_AKTIV, openomsi_neueste: (...a) => neu(...a) }) }, async (seite) => {
      await leeren();
      const still = seite.innen('ooNeuesteStill');
      const vorher = zaehle(seite, 'openomsi_neueste');
      assert.equal(vorher, 1, 'the check after the server status is still running');
      still();
      still();
      assert.equal(zaehle(seite, 'openomsi_neueste'), vorher);
      antwort.erfuellen(neueste());
      await leeren();
      assert.equal(seite.S.oo.neueste.version, '0.9.3');
      neu = () => { throw { code: 'openomsi_github', text: 'weg', wert: null }; };
      await still();
      await leeren();
      assert.equal(seite.S.oo.neueste.version, '0.9.3');
      assert.deepEqual(meldungen(seite), []);
      assert.equal(seite.S.oo.sucht, false);
    });
  });
});

describe('the banner', () => {
  test('offers the installation without an active one while the switch offers it; closing hides it for the run', async () => {
    await mitSeite({ antworten: antworten() }, async (seite) => {
      assert.ok(banner(seite).querySelector('[data-tun="oo-fragen"]'));
      seite.S.server = { openomsi: { angebot: false } };
      seite.zeichne();
      assert.equal(banner(seite), null, 'not offered');
      seite.S.server = { openomsi: {} };
      seite.zeichne();
      seite.klicke('.oo-banner [data-tun="oo-weg"]');
      await leeren();
      assert.equal(banner(seite), null);
      assert.equal(zaehle(seite, 'openomsi_ausblenden'), 1);
    });
    await mitSeite({ antworten: antworten({ openomsi_stand: ooStand({ banner_weg: true }) }) }, async (seite) => {
      assert.equal(banner(seite), null, 'closed earlier in this run');
    });
  });

  test('offers the update that the release check found, and its question names source, folder and versions', async () => {
    await mitSeite({ antworten: antworten({ openomsi_stand: MIT_AKTIV }) }, async (seite) => {
      const b = banner(seite);
      assert.match(b.textContent, /openOMSI 0\.9\.3 ist da, du hast 0\.9\.2\./);
      seite.klicke('.oo-banner [data-tun="oo-upd-fragen"]');
      const dialog = seite.$('#fenster .dialog');
      assert.ok(dialog.classList.contains('breit'));
      assert.equal(dialog.firstElementChild.getAttribute('data-tun'), 'zu');
      assert.match(dialog.textContent, /von Version 0\.9\.2 auf 0\.9\.3/);
      assert.match(dialog.textContent, /github\.com\/openOMSI-org\/openOMSI/);
      assert.match(dialog.textContent, /\/spiele\/openOMSI/);
      const knoepfe = [...dialog.querySelectorAll('.knoepfe button')];
      assert.deepEqual(knoepfe.map((k) => k.dataset.tun), ['zu', 'oo-upd-los']);
      assert.ok(knoepfe[1].classList.contains('knopf-dunkel'));
    });
  });

  test('an installation: the question, the phases in place, no cancel from the set-up on, the finished notice', async () => {
    const job = aufgeschoben();
    let stand = ooStand();
    await mitSeite({
      antworten: antworten({ openomsi_stand: () => stand, openomsi_installieren: () => job.versprechen }),
    }, async (seite) => {
      seite.klicke('.oo-banner [data-tun="oo-fragen"]');
      const dialog = seite.$('#fenster .dialog');
      assert.match(dialog.textContent, /github\.com\/openOMSI-org\/openOMSI/);
      assert.ok(dialog.textContent.includes(ZIEL));
      seite.klicke('#fenster [data-tun="oo-los"]');
      await leeren();
      assert.equal(seite.S.fenster, null);
      assert.equal(zaehle(seite, 'openomsi_installieren'), 1);
      assert.equal(seite.S.oo.phase, 'suche');
      assert.match(banner(seite).textContent, /Neueste Version wird gesucht/);

      seite.ereignis('openomsi', { phase: 'laden', geladen: 0, gesamt: 4 << 20 });
      const balken = seite.$('.oo-banner [data-oo-balken]');
      const spiel = zaehle(seite, 'spiel_stand');
      seite.ereignis('openomsi', { phase: 'laden', geladen: 1 << 20, gesamt: 4 << 20 });
      assert.equal(seite.$('.oo-banner [data-oo-balken]'), balken, 'the same bar moves');
      assert.equal(balken.style.width, '25%');
      assert.equal(seite.$('.oo-banner [data-oo-prozent]').textContent, '25 %');
      const groesse = seite.innen('groesse');
      assert.equal(seite.$('.oo-banner [data-oo-menge]').textContent, `${groesse(1 << 20)} von ${groesse(4 << 20)}`);
      assert.equal(zaehle(seite, 'spiel_stand'), spiel, 'the same phase asks nothing');
      seite.klicke('.oo-banner [data-tun="oo-abbrechen"]');
      assert.equal(zaehle(seite, 'openomsi_abbrechen'), 1);

      seite.ereignis('openomsi', { phase: 'installieren', geladen: 4 << 20, gesamt: 4 << 20 });
      await leeren();
      assert.match(banner(seite).textContent, /Wird eingerichtet/, 'a new phase redraws');
      assert.equal(seite.$('.oo-banner [data-tun="oo-abbrechen"]'), null);
      assert.equal(zaehle(seite, 'spiel_stand'), spiel + 1);

      stand = ooStand({ liste: [{ ordner: ZIEL, version: null, quelle: 'setup' }], aktiv: { ordner: ZIEL, version: null, quelle: 'setup' } });
      job.erfuellen({ installation: { ordner: ZIEL, version: null, quelle: 'setup' } });
      await leeren();
      assert.equal(seite.S.oo.phase, null);
      assert.match(banner(seite).textContent, /openOMSI ist installiert\./);
      assert.ok(banner(seite).querySelector('[data-tun="oo-starten"]'));
      seite.klicke('.oo-banner [data-tun="oo-fertig-weg"]');
      assert.equal(banner(seite), null);
    });
  });

  test('a failed job leaves its notice with its reason and a second try; events outside a job do nothing', async () => {
    await mitSeite({
      antworten: antworten({ openomsi_installieren: () => { throw { code: 'openomsi_kaputt', text: '', wert: { version: '0.9.3' } }; } }),
    }, async (seite) => {
      const vorher = seite.$('#haupt').innerHTML;
      seite.ereignis('openomsi', { phase: 'laden', geladen: 1, gesamt: 2 });
      assert.equal(seite.$('#haupt').innerHTML, vorher);
      seite.klicke('.oo-banner [data-tun="oo-fragen"]');
      seite.klicke('#fenster [data-tun="oo-los"]');
      await leeren();
      assert.match(banner(seite).textContent, /openOMSI wurde nicht installiert\. Die openOMSI Version 0\.9\.3 ist zurückgezogen/);
      assert.ok(banner(seite).querySelector('[data-tun="oo-fragen"]'));
      seite.klicke('.oo-banner [data-tun="oo-fehler-weg"]');
      assert.ok(banner(seite).querySelector('[data-tun="oo-fragen"]'), 'the offer again');
    });
  });
});

describe('the early end', () => {
  test('without direkt shows its code and asks the buttons again', async () => {
    await mitSeite({ antworten: antworten() }, async (seite) => {
      const spiel = zaehle(seite, 'spiel_stand');
      seite.ereignis('openomsi_ende', { code: 3 });
      await leeren();
      assert.deepEqual(meldungen(seite), ['openOMSI wurde gleich nach dem Start wieder beendet (Code 3).']);
      assert.equal(zaehle(seite, 'spiel_stand'), spiel + 1);
    });
  });
});

describe('the start button', () => {
  const knopf = (seite) => seite.$('#leiste .startknoepfe [data-tun="spiel-oo"]');

  test('shows each state, with the reason of a grey button as its tooltip', async () => {
    await mitSeite({ antworten: antworten() }, async (seite) => {
      for (const [zustand, grund, text, titel] of [
        ['grau', 'oo_fehlt', 'Mit openOMSI spielen', 'openOMSI ist nicht installiert'],
        ['grau', 'oo_aus', 'Mit openOMSI spielen', 'Der Start von openOMSI ist gerade abgeschaltet'],
        ['bereit', null, 'Mit openOMSI spielen', 'Mit openOMSI spielen'],
        ['startet', null, 'openOMSI startet', 'openOMSI startet'],
        ['laeuft', null, 'openOMSI läuft', 'openOMSI läuft'],
      ]) {
        seite.S.spiel = spielStand(zustand, grund);
        seite.zeichne();
        assert.equal(knopf(seite).textContent, text);
        assert.equal(knopf(seite).title, titel);
        assert.equal(knopf(seite).getAttribute('aria-disabled'), zustand === 'bereit' ? null : 'true');
        assert.equal(knopf(seite).dataset.zustand, zustand);
      }
    });
  });

  test('a press starts once; "laeuft" is a message, "schon" nothing, errors their text, a wrong folder the settings page', async () => {
    let antwort = aufgeschoben();
    let starten = () => antwort.versprechen;
    await mitSeite({
      antworten: antworten({ spiel_stand: spielStand('bereit'), openomsi_starten: () => starten() }),
    }, async (seite) => {
      knopf(seite).click();
      knopf(seite).click();
      antwort.erfuellen({ laeuft: true, version: '0.9.2' });
      await leeren();
      assert.equal(zaehle(seite, 'openomsi_starten'), 1);
      assert.deepEqual(meldungen(seite), ['openOMSI läuft schon.']);

      starten = () => ({ schon: true, version: '0.9.2' });
      knopf(seite).click();
      await leeren();
      assert.equal(meldungen(seite).length, 1);

      for (const [fehler, text] of [
        [{ code: 'openomsi_gesperrt', text: '', wert: { version: '0.9.2' } }, 'Die openOMSI Version 0.9.2 ist gesperrt. Bitte aktualisiere openOMSI.'],
        [{ code: 'openomsi_start', text: 'Prüfbetrieb', wert: null }, 'openOMSI ließ sich nicht starten.'],
        [{ code: 'omsi_pfad', text: '', wert: null }, 'Der OMSI 2 Ordner fehlt oder stimmt nicht. Bitte trage ihn in den Einstellungen ein.'],
      ]) {
        starten = () => { throw fehler; };
        seite.$$('#meldungen .meldung').forEach((m) => m.remove());
        knopf(seite).click();
        await leeren();
        assert.deepEqual(meldungen(seite), [text]);
      }
      assert.equal(seite.S.ansicht, 'einstellungen');

      seite.S.spiel = spielStand('startet');
      seite.zeichne();
      const vorher = zaehle(seite, 'openomsi_starten');
      knopf(seite).click();
      await leeren();
      assert.equal(zaehle(seite, 'openomsi_starten'), vorher, 'a button that is not ready does nothing');
    });
  });
});

describe('the settings section', () => {
  test('lists the installations with source and version, marks the active one and chooses another', async () => {
    let stand = MIT_AKTIV;
    await mitSeite({
      antworten: antworten({
        openomsi_stand: () => stand, openomsi_waehlen: ({ pfad }) => ({ einstellungen: { openomsi_pfad: pfad } }),
        ordner_waehlen: '/neu/oo',
      }),
    }, async (seite) => {
      seite.S.ansicht = 'einstellungen';
      seite.zeichne();
      const abschnitt = seite.$('[data-schluessel="openomsi"]');
      const zeilen = [...abschnitt.querySelectorAll('.oo-fund')].map((z) => [...z.children].map((k) => k.textContent).join(' | '));
      assert.deepEqual(zeilen, [
        '/spiele/openOMSI | Neben dem OMSI 2 Ordner · Version 0.9.2 | Wird verwendet',
        '/alt/oo | Selbst gewählt · Version unbekannt | Verwenden',
      ]);
      assert.ok(abschnitt.querySelector('[data-tun="oo-upd-fragen"]'), 'the update the check found');
      assert.ok(abschnitt.querySelector('[data-tun="oo-starten"]'));
      assert.equal(abschnitt.querySelector('[data-tun="oo-fragen"]'), null);

      seite.klicke('[data-tun="oo-verwenden"]');
      await leeren();
      assert.deepEqual(rein(seite.aufrufe.filter((a) => a.befehl === 'openomsi_waehlen').map((a) => a.werte)), [{ pfad: '/alt/oo' }]);
      assert.equal(seite.S.start.einstellungen.openomsi_pfad, '/alt/oo');

      const geladen = zaehle(seite, 'openomsi_stand');
      seite.klicke('[data-tun="oo-ordner"]');
      await leeren();
      assert.deepEqual(rein(seite.aufrufe.filter((a) => a.befehl === 'ordner_waehlen').map((a) => a.werte)), [{ beginn: AKTIV.ordner }]);
      assert.equal(seite.aufrufe.filter((a) => a.befehl === 'openomsi_waehlen').at(-1).werte.pfad, '/neu/oo');
      assert.equal(zaehle(seite, 'openomsi_stand'), geladen + 1, 'the state again after the choice');

      stand = ooStand();
      seite.klicke('[data-tun="oo-suchen"]');
      await leeren();
      const leer = seite.$('[data-schluessel="openomsi"]');
      assert.match(leer.textContent, /Keine openOMSI Installation gefunden/);
      assert.ok(leer.textContent.includes(ZIEL));
      assert.ok(leer.querySelector('[data-tun="oo-fragen"]'));
    });
  });

  test('the visible release check names the newest version and shows its failure', async () => {
    let neu = () => neueste({ neuer: false, update: null, version: '0.9.2' });
    await mitSeite({ antworten: antworten({ openomsi_stand: MIT_AKTIV, openomsi_neueste: () => neu() }) }, async (seite) => {
      seite.S.ansicht = 'einstellungen';
      seite.zeichne();
      seite.klicke('[data-tun="oo-neueste"]');
      await leeren();
      assert.match(seite.$('.oo-neueste').textContent, /Neueste Version: 0\.9\.2\. Deine Installation ist auf dem neuesten Stand\./);
      neu = () => { throw { code: 'openomsi_github', text: 'HTTP 503', wert: null }; };
      seite.klicke('[data-tun="oo-neueste"]');
      await leeren();
      assert.deepEqual(meldungen(seite), ['Die Versionen von openOMSI sind gerade nicht erreichbar. Bitte versuch es später noch einmal.']);
    });
  });
});
