// openOMSI end to end: the real window against the stand-in studio and the stand-in release
// feed. The library's banner offers the add-on; a first attempt is cancelled during its
// download, the second runs through its phases and the set-up stand-in installs a runnable
// stand-in of openOMSI; the settings section shows it active; its start button starts it
// ("startet", then "laeuft") and an early end shows its message. With an installation of a known
// version beside the game folder and a newer release with its archive, the update is offered and
// runs in place through "tauschen". Screenshots go to build/e2e.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  BUILD, bildSpeichern, element, feedServer, klicken, sitzung, spielFrei, studioServer, tempOrdner, text,
} from './hilfe.mjs';

const BANNER = '#haupt .oo-banner';
const KNOPF = '#leiste .startknoepfe [data-tun="spiel-oo"]';

function spielOrdner(ordner) {
  const spiel = join(ordner, 'OMSI 2');
  mkdirSync(join(spiel, 'maps'), { recursive: true });
  mkdirSync(join(spiel, 'Vehicles'));
  return spiel;
}

function umgebung(ordner, studio, feed) {
  return {
    LAUNCHER_SERVER: studio.adresse,
    LAUNCHER_OPENOMSI_QUELLE: feed.adresse,
    LAUNCHER_OPENOMSI_ZIEL: join(ordner, 'openOMSI'),
    LAUNCHER_OPENOMSI_DATEN: join(ordner, 'oo-daten'),
    LAUNCHER_OPENOMSI_REGISTRY: '-',
    FEED_SETUP_INHALT: 'helfer',
  };
}

// Waits until the element's visible text matches (entering elements fade in, and WebDriver
// reads only visible text), and gives it.
async function textPasst(driver, css, muster, ms = 10000) {
  let zuletzt = '';
  await driver.wait(async () => {
    try {
      zuletzt = await (await element(driver, css)).getText();
    } catch {
      return false;
    }
    return muster.test(zuletzt);
  }, ms).catch(() => {
    throw new Error(`${css} shows ${JSON.stringify(zuletzt)}, not ${muster}`);
  });
  return zuletzt;
}

// Records in the page every phase and percent that the banner shows from now on, however
// short; `gesehen` gives them.
function beobachten(driver) {
  return driver.executeScript(`
    window.ooGesehen = { schritte: [], prozente: [], balken: new Set() };
    const merken = () => {
      const g = window.ooGesehen;
      const schritt = document.querySelector('#haupt .oo-banner .schritt');
      const prozent = document.querySelector('#haupt .oo-banner [data-oo-prozent]');
      const balken = document.querySelector('#haupt .oo-banner [data-oo-balken]');
      if (schritt && g.schritte.at(-1) !== schritt.textContent) g.schritte.push(schritt.textContent);
      if (prozent && g.prozente.at(-1) !== prozent.textContent) g.prozente.push(prozent.textContent);
      if (balken) g.balken.add(balken);
    };
    new MutationObserver(merken).observe(document.getElementById('haupt'),
      { subtree: true, childList: true, characterData: true, attributes: true });`);
}
const gesehen = (driver) => driver.executeScript(
  'const g = window.ooGesehen; return { schritte: g.schritte, prozente: g.prozente, balken: g.balken.size };');

// Waits until the element's attribute holds `erwartet`, and gives every value seen meanwhile.
async function attributBis(driver, css, name, erwartet, ms = 15000) {
  const gesehen = [];
  await driver.wait(async () => {
    const e = await driver.findElements({ css });
    if (!e.length) return false;
    let wert;
    try {
      wert = await e[0].getAttribute(name);
    } catch {
      return false;
    }
    if (gesehen.at(-1) !== wert) gesehen.push(wert);
    return wert === erwartet;
  }, ms, `${css} never had ${name} ${erwartet} (seen: ${gesehen.join(', ')})`);
  return gesehen;
}

describe('openOMSI from the library', () => {
  let ordner;
  let studio;
  let feed;
  let s;
  let ziel;

  before(async () => {
    ordner = tempOrdner();
    ziel = join(ordner, 'openOMSI');
    const spiel = spielOrdner(ordner);
    studio = await studioServer();
    // The set-up downloads in about 8 s, so that the bar moves and a cancel reaches it.
    feed = await feedServer([join(BUILD, 'feed-setup'), '--sekunden', '8']);
    s = await sitzung({
      umgebung: { ...umgebung(ordner, studio, feed), LAUNCHER_TRESOR: `Tarnwick e2e openomsi ${process.pid}` },
      dateien: { 'einstellungen.json': JSON.stringify({ sprache: 'de', omsi_pfad: spiel }) },
    });
  });
  after(async () => {
    if (existsSync(ziel)) writeFileSync(join(ziel, 'stopp'), '');
    await s?.beenden();
    studio?.beenden();
    feed?.beenden();
    rmSync(ordner, { recursive: true, force: true });
  });

  test('the banner offers it; a cancel during the download ends that attempt', async () => {
    await text(s.driver, `${BANNER} .banner-text > strong`, 'openOMSI einrichten');
    await bildSpeichern(s.driver, 'oo-banner-de');
    await klicken(s.driver, `${BANNER} [data-tun="oo-fragen"]`);
    const inhalt = await textPasst(s.driver, '#fenster .dialog', /github\.com\/openOMSI-org\/openOMSI/);
    assert.ok(inhalt.includes(ziel), inhalt);
    await bildSpeichern(s.driver, 'oo-frage-de');
    await klicken(s.driver, '#fenster [data-tun="oo-los"]');
    await text(s.driver, `${BANNER} .schritt`, 'Wird geladen', 10000);
    await klicken(s.driver, `${BANNER} [data-tun="oo-abbrechen"]`);
    await text(s.driver, `${BANNER}.fehler .banner-text > span`, 'openOMSI wurde nicht installiert. Abgebrochen.', 10000);
    assert.ok(!existsSync(join(ziel, 'openomsi.exe')));
  });

  test('the second attempt runs through its phases and installs it', async () => {
    await klicken(s.driver, `${BANNER} [data-tun="oo-fragen"]`);
    await beobachten(s.driver);
    await klicken(s.driver, '#fenster [data-tun="oo-los"]');
    await text(s.driver, `${BANNER} .schritt`, 'Wird geladen', 10000);
    await textPasst(s.driver, `${BANNER} [data-oo-prozent]`, /^[2-9]\d %$/);
    await bildSpeichern(s.driver, 'oo-laden-de');
    await text(s.driver, `${BANNER}.gut .banner-text > span`, 'openOMSI ist installiert.', 20000);
    assert.ok(existsSync(join(ziel, 'openomsi.exe')));
    const g = await gesehen(s.driver);
    assert.deepEqual(g.schritte, ['Neueste Version wird gesucht', 'Wird geladen', 'Wird eingerichtet']);
    assert.ok(g.prozente.length >= 4, `the percent moved: ${g.prozente}`);
    assert.equal(g.balken, 1, 'one bar moved in place through every phase');
    await bildSpeichern(s.driver, 'oo-fertig-de');
  });

  test('the settings section shows it active', async () => {
    await klicken(s.driver, '#leiste [data-wert="einstellungen"]');
    const zeile = await textPasst(s.driver, '#haupt [data-schluessel="openomsi"] .oo-fund.aktiv', /Wird verwendet/);
    assert.ok(zeile.includes(ziel), zeile);
    assert.match(zeile, /Eingerichtet/);
    await s.driver.executeScript('document.querySelector(\'[data-schluessel="openomsi"]\').scrollIntoView({ block: "start" })');
    await bildSpeichern(s.driver, 'oo-abschnitt-de');
  });

  test('its button starts it, shows it running, and an early end shows its message', async () => {
    await spielFrei();
    await attributBis(s.driver, KNOPF, 'data-zustand', 'bereit');
    await text(s.driver, KNOPF, 'Mit openOMSI spielen');
    await klicken(s.driver, KNOPF);
    const gesehen = await attributBis(s.driver, KNOPF, 'data-zustand', 'laeuft');
    assert.ok(gesehen.includes('startet'), `seen: ${gesehen}`);
    await text(s.driver, KNOPF, 'openOMSI läuft');
    await bildSpeichern(s.driver, 'oo-laeuft-de');
    writeFileSync(join(ziel, 'code'), '3');
    writeFileSync(join(ziel, 'stopp'), '');
    await text(s.driver, '#meldungen .meldung.fehler', 'openOMSI wurde gleich nach dem Start wieder beendet (Code 3).', 10000);
    await attributBis(s.driver, KNOPF, 'data-zustand', 'bereit');
  });

  test('in English', async () => {
    await klicken(s.driver, '#kopf [data-tun="sprache"][data-wert="en"]');
    await text(s.driver, KNOPF, 'Play with openOMSI');
    await bildSpeichern(s.driver, 'oo-abschnitt-en');
    await klicken(s.driver, '#leiste [data-wert="bibliothek"]');
    await text(s.driver, `${BANNER}.gut .banner-text > strong`, 'openOMSI is ready');
    await bildSpeichern(s.driver, 'oo-fertig-en');
  });
});

describe('openOMSI updated in place', () => {
  let ordner;
  let studio;
  let feed;
  let s;
  let alt;

  before(async () => {
    ordner = tempOrdner();
    const spiel = spielOrdner(ordner);
    // An installation of 0.9.2 beside the game folder, found there; the release 0.9.3 has its archive.
    alt = join(ordner, 'openOMSI 0.9');
    execFileSync(join(BUILD, 'feed-server'), ['--exe-legen', alt, '0.9.2']);
    writeFileSync(join(alt, 'meine-mod.cfg'), 'des Nutzers');
    studio = await studioServer();
    feed = await feedServer([join(BUILD, 'feed-setup'), '--archiv', '--version', '0.9.3', '--sekunden', '2']);
    s = await sitzung({
      umgebung: { ...umgebung(ordner, studio, feed), LAUNCHER_TRESOR: `Tarnwick e2e openomsi update ${process.pid}` },
      dateien: { 'einstellungen.json': JSON.stringify({ sprache: 'en', omsi_pfad: spiel }) },
    });
  });
  after(async () => {
    await s?.beenden();
    studio?.beenden();
    feed?.beenden();
    rmSync(ordner, { recursive: true, force: true });
  });

  test('the release check offers the update, which swaps the files in place', async () => {
    await text(s.driver, `${BANNER} .banner-text > span`, 'openOMSI 0.9.3 is out, you have 0.9.2.', 15000);
    await bildSpeichern(s.driver, 'oo-update-banner-en');
    await klicken(s.driver, `${BANNER} [data-tun="oo-upd-fragen"]`);
    const inhalt = await textPasst(s.driver, '#fenster .dialog', /from version 0\.9\.2 to 0\.9\.3/);
    assert.ok(inhalt.includes(alt), inhalt);
    await bildSpeichern(s.driver, 'oo-update-frage-en');
    await spielFrei();
    await beobachten(s.driver);
    await klicken(s.driver, '#fenster [data-tun="oo-upd-los"]');
    await text(s.driver, `${BANNER}.gut .banner-text > span`, 'openOMSI is now at version 0.9.3.', 30000);
    assert.deepEqual((await gesehen(s.driver)).schritte, ['Looking for the newest version', 'Downloading', 'Swapping files']);
    assert.equal(readFileSync(join(alt, 'openomsi-core.dll'), 'utf8'), 'core 0.9.3');
    assert.equal(readFileSync(join(alt, 'meine-mod.cfg'), 'utf8'), 'des Nutzers', 'the user\'s files stay');
    await bildSpeichern(s.driver, 'oo-update-fertig-en');
    await klicken(s.driver, '#leiste [data-wert="einstellungen"]');
    await textPasst(s.driver, '#haupt [data-schluessel="openomsi"] .oo-fund.aktiv', /Version 0\.9\.3/);
  });
});
