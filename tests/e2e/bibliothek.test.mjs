// The library end to end: the real window against the stand-in studio server's demo account,
// whose packages are real ZIP files served slowly enough to watch. Signed in, the rows show the
// account's contents with their catalogue images; the detail page installs a map while its bar,
// percent and remaining time move in place; the job is paused, continued, and another one
// cancelled entirely and discarded; a game folder that fails sends the user to the settings
// page; a package that needs more room than the drive has names both sizes; the installed map
// is verified, broken by hand, verified again, repaired and uninstalled. Screenshots go to build/e2e.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { bildSpeichern, element, klicken, rufe, sitzung, spielFrei, studioServer, tempOrdner, text, weg } from './hilfe.mjs';

const TEXTE = {
  de: { karten: 'Karten', laden: 'Wird geladen', angehalten: 'Angehalten', installiert: 'Installiert' },
  en: { karten: 'Maps', laden: 'Downloading', angehalten: 'Paused', installiert: 'Installed' },
};

async function anmelden(driver) {
  await klicken(driver, '#kopf [data-tun="anmelden"]');
  await (await element(driver, '#fenster input[name="mail"]')).sendKeys('demo@tarnwick.de');
  await (await element(driver, '#fenster input[name="passwort"]')).sendKeys('tarnwick');
  await klicken(driver, '#fenster button[type="submit"]');
  try {
    await weg(driver, '#fenster .dialog');
  } catch (f) {
    await bildSpeichern(driver, 'bibliothek-anmelden-fehler');
    throw f;
  }
}

// The page's job as shown now: step text, percent text, remaining time, and whether the bar
// is still the element first seen.
function jobLesen(driver) {
  return driver.executeScript(`
    const feld = document.querySelector('#haupt .aktionen [data-auftrag]');
    if (!feld) return null;
    const balken = feld.querySelector('[data-auftrag-balken]');
    if (!window.__balken) window.__balken = balken;
    return {
      schritt: feld.querySelector('.schritt').textContent,
      prozent: feld.querySelector('[data-auftrag-prozent]').textContent,
      breite: balken.style.width,
      rest: feld.querySelector('[data-auftrag-rest]').textContent,
      gleich: window.__balken === balken && document.contains(balken),
    };`);
}

for (const sprache of ['de', 'en']) {
  describe(`library (${sprache})`, () => {
    let studio;
    let s;
    let ordner;
    let omsi;
    const t = TEXTE[sprache];
    before(async () => {
      studio = await studioServer(['--riesenpaket']);
      ordner = tempOrdner();
      omsi = join(ordner, 'OMSI 2');
      mkdirSync(join(omsi, 'maps'), { recursive: true });
      mkdirSync(join(omsi, 'Vehicles'));
      s = await sitzung({
        umgebung: { LAUNCHER_SERVER: studio.adresse, LAUNCHER_TRESOR: `Tarnwick e2e bibliothek ${sprache} ${process.pid}` },
        dateien: { 'einstellungen.json': JSON.stringify({ sprache, omsi_pfad: omsi }) },
      });
    });
    after(async () => {
      await s?.beenden();
      studio?.beenden();
      if (ordner) rmSync(ordner, { recursive: true, force: true });
    });

    test('signed in, the rows show the contents with their catalogue images', async () => {
      await anmelden(s.driver);
      await text(s.driver, '#haupt .reihe h2', t.karten);
      await s.driver.wait(() => s.driver.executeScript(`
        const bilder = [...document.querySelectorAll('#haupt .kachel img')];
        return bilder.length === 2 && bilder.every((b) => b.complete && b.naturalWidth > 0);`), 10000);
      const titel = await s.driver.executeScript(
        'return [...document.querySelectorAll("#haupt .kachel-titel")].map((e) => e.textContent)');
      assert.deepEqual(titel, ['Ostwalde', sprache === 'de' ? 'Nachtlinien' : 'Night lines']);
      await bildSpeichern(s.driver, `bibliothek-${sprache}`);
    });

    test('the detail page installs; bar, percent and remaining time move in place', async () => {
      await klicken(s.driver, '#haupt [data-tun="detail"][data-wert="ostwalde"]');
      await element(s.driver, '#haupt .held-bild');
      await klicken(s.driver, '#haupt .aktionen [data-tun="installieren"]');
      await text(s.driver, '#fenster .kasten', omsi);
      await spielFrei();
      await klicken(s.driver, '#fenster [data-tun="hinweis-ok"]');
      // Preparation, then the download at its slow pace: collect what the job shows.
      const gesehen = [];
      await s.driver.wait(async () => {
        const job = await jobLesen(s.driver);
        if (job && job.schritt === t.laden) gesehen.push(job);
        // On a loaded machine the samples come slower than the download moves on.
        return gesehen.length >= 6 || (gesehen.length >= 2 && job && job.schritt !== t.laden);
      }, 60000).catch(async (f) => {
        await bildSpeichern(s.driver, `auftrag-${sprache}-fehler`);
        throw new Error(`the download never showed: ${JSON.stringify(await jobLesen(s.driver))}`, { cause: f });
      });
      if (gesehen.length >= 6) await bildSpeichern(s.driver, `auftrag-${sprache}`);
      const prozente = new Set(gesehen.map((j) => j.prozent));
      assert.ok(prozente.size >= 2, `the percent moved: ${[...prozente]}`);
      assert.ok(gesehen.every((j) => j.gleich), 'the bar stayed the same element');
      assert.ok(gesehen.some((j) => /\d/.test(j.rest)), 'a remaining time shows');
      assert.ok(gesehen.every((j) => j.breite === `${parseInt(j.prozent, 10)}%`));

      await klicken(s.driver, '#haupt [data-tun="anhalten"]');
      await text(s.driver, '#haupt .aktionen .schritt', t.angehalten, 15000);
      await spielFrei();
      await klicken(s.driver, '#haupt [data-tun="fortsetzen"]');
      await s.driver.wait(async () => (await s.driver.executeScript(
        'return document.querySelector("#haupt .aktionen .marke-gut")?.textContent || ""')).startsWith(t.installiert), 60000);
      assert.ok(existsSync(join(omsi, 'maps', 'Ostwalde', 'global.cfg')));
      assert.match(readFileSync(join(omsi, 'maps', 'Ostwalde', 'global.cfg'), 'utf8'), /1\.1/);
      await element(s.driver, '#meldungen .meldung.gut');
    });

    if (sprache !== 'de') return;

    // The settings as the core holds them, with other values.
    async function einstellen(werte) {
      const start = await rufe(s.driver, 'start', {});
      const antwort = await rufe(s.driver, 'einstellungen_setzen', { neu: { ...start.ok.einstellungen, ...werte } });
      assert.equal(antwort.abgelehnt, undefined, JSON.stringify(antwort));
    }

    async function versionWaehlen(karte) {
      const liste = await element(s.driver, '#haupt select[data-wechsel="version"]');
      await s.driver.executeScript(
        'arguments[0].value = arguments[1]; arguments[0].dispatchEvent(new Event("change", { bubbles: true }))',
        liste, String(karte));
    }

    test('a game folder that fails leads to the settings page', async () => {
      const falsch = join(ordner, 'kein OMSI');
      mkdirSync(falsch);
      await einstellen({ omsi_pfad: falsch });
      await versionWaehlen(101);
      await klicken(s.driver, '#haupt .aktionen [data-tun="installieren"][data-karte="101"]');
      await spielFrei();
      await klicken(s.driver, '#fenster [data-tun="hinweis-ok"]');
      await element(s.driver, '#haupt [data-schluessel="omsi"]', 10000);
      await element(s.driver, '#meldungen .meldung.fehler');
      await einstellen({ omsi_pfad: omsi });
    });

    test('cancelling a job entirely stops it at once', async () => {
      await klicken(s.driver, '#leiste [data-wert="bibliothek"]');
      await klicken(s.driver, '#haupt [data-tun="detail"][data-wert="ostwalde"]');
      await versionWaehlen(101);
      await klicken(s.driver, '#haupt .aktionen [data-tun="installieren"][data-karte="101"]');
      await spielFrei();
      await klicken(s.driver, '#fenster [data-tun="hinweis-ok"]');
      await element(s.driver, '#haupt .aktionen [data-tun="abbrechen-ganz"]');
      await klicken(s.driver, '#haupt [data-tun="abbrechen-ganz"]');
      await klicken(s.driver, '#fenster [data-tun="frage-ja"]');
      // Paused first; the discard that follows leaves no job behind.
      await s.driver.wait(async () => (await jobLesen(s.driver)) === null, 20000, 'the job is still shown');
      await element(s.driver, '#haupt .aktionen [data-tun="installieren"][data-karte="101"]');
      assert.ok(existsSync(join(omsi, 'maps', 'Ostwalde', 'global.cfg')), 'the installed version stays');
    });

    test('a package larger than the drive names the needed and the free sizes', async () => {
      await klicken(s.driver, '#leiste [data-wert="bibliothek"]');
      await klicken(s.driver, '#haupt [data-schluessel="kachel-nachtlinien"] .kachel-plus');
      await spielFrei();
      await klicken(s.driver, '#fenster [data-tun="hinweis-ok"]');
      await klicken(s.driver, '#haupt [data-tun="detail"][data-wert="nachtlinien"]');
      let wortlaut = '';
      await s.driver.wait(async () => {
        wortlaut = await s.driver.executeScript(
          'return document.querySelector("#haupt .aktionen p.fehler")?.textContent || ""');
        return wortlaut !== '';
      }, 30000, 'no error shows');
      assert.match(wortlaut,
        /^Auf dem Laufwerk ist zu wenig Platz: [\d.,]+ (GB|MB) nötig, [\d.,]+ (GB|MB) frei \(.+\)\.$/);
      await bildSpeichern(s.driver, 'bibliothek-de-platz');
    });

    async function zahnrad(tun) {
      await klicken(s.driver, '#leiste [data-wert="bibliothek"]');
      await klicken(s.driver, '#haupt [data-tun="detail"][data-wert="ostwalde"]');
      await versionWaehlen(102);
      await klicken(s.driver, '#haupt [data-tun="zahnrad"]');
      await klicken(s.driver, `#haupt .klappe [data-tun="${tun}"]`);
    }

    test('verify, break files by hand, verify again and repair, then uninstall', async () => {
      const karte = join(omsi, 'maps', 'Ostwalde');
      await zahnrad('pruefen');
      await text(s.driver, '#fenster p.gut', 'Alle 23 Dateien sind in Ordnung.', 15000);
      await klicken(s.driver, '#fenster .knoepfe [data-tun="zu"]');
      await weg(s.driver, '#fenster .dialog');

      rmSync(join(karte, 'global.cfg'));
      writeFileSync(join(karte, 'liesmich.txt'), 'Kaputt 11\n');
      await zahnrad('pruefen');
      await text(s.driver, '#fenster p.warnung', 'Von 23 Dateien fehlen 1 und 1 sind verändert.', 15000);
      await bildSpeichern(s.driver, 'bibliothek-de-pruefen');
      await spielFrei();
      await klicken(s.driver, '#fenster [data-tun="reparieren"]');
      await text(s.driver, '#meldungen .meldung.gut:last-child', '2 Dateien sind repariert.', 60000);
      assert.match(readFileSync(join(karte, 'global.cfg'), 'utf8'), /1\.1/);
      assert.equal(readFileSync(join(karte, 'liesmich.txt'), 'utf8'), 'Demo 1.1\n');

      await zahnrad('deinstallieren');
      await klicken(s.driver, '#fenster [data-tun="frage-ja"]');
      await text(s.driver, '#meldungen .meldung.gut:last-child', 'Deinstalliert.', 30000);
      assert.equal(existsSync(karte), false, 'the map folder is gone');
      await element(s.driver, '#haupt .aktionen [data-tun="installieren"][data-karte="102"]');
    });
  });
}
