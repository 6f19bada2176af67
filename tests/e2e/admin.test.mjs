// The staff area end to end in the real window against the stand-in studio: accounts and their
// launchers, a ticket taken over and answered, its attachment opened; the staff web page laid
// over the centre, hidden under the header menu and following the side bar; a withdrawn right.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { element, fensterbild, klicken, rufe, sitzung, studioServer, tempOrdner, text, warte, weg } from './hilfe.mjs';

describe('the staff area', () => {
  let s;
  let studio;
  let browser;
  let haupt;
  const adressen = () => {
    const datei = join(browser, 'adressen');
    return existsSync(datei) ? readFileSync(datei, 'utf8').split('\n').filter(Boolean) : [];
  };
  // How many elements match; a search that met an element while the page replaced it counts as
  // none yet.
  const anzahl = (css) => s.driver.findElements({ css }).then((liste) => liste.length, (fehler) => {
    if (fehler.name === 'StaleElementReferenceError') return -1;
    throw fehler;
  });
  const ansicht = () => s.driver.executeScript(
    'const a = document.querySelector("#haupt > .ansicht:not(.geht)"); return a && a.dataset.schluessel');
  const webansicht = async () => (await rufe(s.driver, 'test_webfenster', { label: 'admin_web' })).ok;
  // Waits until the staff page has loaded in the view, which WebDriver sees as a window of its own.
  const seiteGeladen = async () => {
    let handle;
    await s.driver.wait(async () => {
      handle = (await s.driver.getAllWindowHandles()).find((h) => h !== haupt);
      return Boolean(handle);
    }, 10000, 'WebDriver does not see the staff web page');
    await s.driver.switchTo().window(handle);
    try {
      await s.driver.wait(async () => (await s.driver.getCurrentUrl()).endsWith('/admin/discord') &&
        (await s.driver.executeScript('return document.readyState')) === 'complete', 10000,
      'the staff web page did not load');
      // Two frames drawn in the view, so that a picture of the window shows the page.
      await s.driver.executeAsyncScript(
        'const fertig = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => fertig()));');
    } finally {
      await s.driver.switchTo().window(haupt);
    }
  };
  const mitte = () => s.driver.executeScript(`const r = document.getElementById('haupt').getBoundingClientRect();
    return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];`);

  before(async () => {
    studio = await studioServer();
    browser = tempOrdner();
    s = await sitzung({
      umgebung: {
        LAUNCHER_SERVER: studio.adresse, LAUNCHER_TRESOR: `Tarnwick e2e admin ${process.pid}`,
        PATH: `${join(import.meta.dirname, 'ersatz')}:${process.env.PATH}`, TARNWICK_BROWSER: browser,
      },
      dateien: { 'einstellungen.json': JSON.stringify({ sprache: 'de' }) },
    });
    haupt = await s.driver.getWindowHandle();
    await klicken(s.driver, '#kopf [data-tun="anmelden"]');
    await (await element(s.driver, '#fenster [name="mail"]')).sendKeys('team@tarnwick.de');
    await (await element(s.driver, '#fenster [name="passwort"]')).sendKeys('tarnwick');
    await klicken(s.driver, '#fenster [data-form="anmelden"] button[type="submit"]');
    await element(s.driver, '#leiste [data-wert="discord"]');
  });
  after(async () => {
    try {
      // WebDriver cannot end a session while the staff web page is still open.
      if (s) {
        await s.driver.switchTo().window(haupt).catch(() => {});
        await rufe(s.driver, 'admin_web_schliessen', {}).catch(() => {});
      }
      await s?.beenden();
    } finally {
      studio?.beenden();
      if (browser) rmSync(browser, { recursive: true, force: true });
    }
  });

  test('search accounts, open one, sign out one of its launchers', async () => {
    await klicken(s.driver, '#leiste [data-wert="admin"]');
    await element(s.driver, '#haupt tr[data-tun="adm-konto"]');
    await fensterbild(s.driver, 'admin-konten-de');
    const suche = await element(s.driver, '#haupt form[data-form="adm-konten"] input');
    await suche.sendKeys('dana');
    await klicken(s.driver, '#haupt form[data-form="adm-konten"] button[type="submit"]');
    await s.driver.wait(async () => (await anzahl('#haupt tbody tr')) === 1, 5000,
      'the search did not narrow the list');
    // WebDriver finds a table row itself not interactable; a user's click lands on a cell.
    await klicken(s.driver, '#haupt tr[data-tun="adm-konto"][data-wert="1"] td');
    await element(s.driver, '#haupt [data-tun="adm-launcher-ab"][data-wert="7"]');
    await fensterbild(s.driver, 'admin-konto-de');
    await klicken(s.driver, '#haupt [data-tun="adm-launcher-ab"][data-wert="7"]');
    await text(s.driver, '#haupt [data-schluessel="launcher"] .hinweis', 'Kein Launcher angemeldet.');
    await klicken(s.driver, '#haupt [data-tun="adm-konto-zu"]');
    await element(s.driver, '#haupt form[data-form="adm-konten"]');
  });

  test('filter tickets, take one over in English, reply, save a note, open an attachment', async () => {
    await klicken(s.driver, '#haupt [data-tun="adm-reiter"][data-wert="support"]');
    await klicken(s.driver, '#haupt [data-tun="adm-tstatus"][data-wert="erledigt"]');
    await text(s.driver, '#haupt .blatt > p.hinweis', 'Nichts gefunden.');
    await klicken(s.driver, '#haupt [data-tun="adm-tstatus"][data-wert="offen"]');
    await element(s.driver, '#haupt tr[data-tun="adm-ticket"][data-wert="40"]');
    await fensterbild(s.driver, 'admin-tickets-de');
    await klicken(s.driver, '#haupt tr[data-tun="adm-ticket"][data-wert="40"] td');
    const wahl = await element(s.driver, '#haupt .adm-aktionen select');
    await s.driver.executeScript('arguments[0].value = "en"', wahl);
    await klicken(s.driver, '#haupt [data-tun="adm-t-aktion"][data-wert="uebernehmen"]');
    const feld = await element(s.driver, '#haupt form[data-form="adm-antwort"] textarea');
    await feld.sendKeys('Bitte schick uns das Log.');
    await klicken(s.driver, '#haupt form[data-form="adm-antwort"] button[value="antworten"]');
    await s.driver.wait(async () => (await anzahl('#haupt .adm-beitrag')) === 2, 5000,
      'the reply did not arrive');
    await (await element(s.driver, '#haupt form[data-form="adm-antwort"] textarea')).sendKeys('Intern: Karte prüfen');
    await klicken(s.driver, '#haupt form[data-form="adm-antwort"] button[value="notiz"]');
    await s.driver.wait(async () => (await anzahl('#haupt .adm-art-notiz')) === 1, 5000,
      'the note did not arrive');
    assert.match(await (await element(s.driver, '#haupt .adm-fakten')).getText(), /Englisch/);
    await fensterbild(s.driver, 'admin-ticket-de');
    await klicken(s.driver, '#haupt [data-tun="adm-anhang"]');
    await s.driver.wait(async () => adressen().length === 1, 10000, 'the opener received nothing');
    assert.match(adressen()[0], /\.pdf$/);
    assert.ok(readFileSync(adressen()[0]).subarray(0, 5).toString() === '%PDF-');
  });

  test('the staff web page lies over the centre, hides under the header menu, follows the side bar', async () => {
    await klicken(s.driver, '#leiste [data-wert="discord"]');
    await s.driver.wait(async () => (await webansicht())?.sichtbar === true, 10000, 'the staff web page is not shown');
    const lage = async () => {
      const f = await webansicht();
      return [...f.ort, f.breite, f.hoehe];
    };
    assert.deepEqual(await lage(), await mitte());
    await seiteGeladen();
    await fensterbild(s.driver, 'admin-discord-de');

    await klicken(s.driver, '#kopf [data-tun="klappe"]');
    await s.driver.wait(async () => (await webansicht()).sichtbar === false, 5000, 'the view stays over the menu');
    await fensterbild(s.driver, 'admin-discord-menue-de');
    await klicken(s.driver, '#haupt .adm-platzhalter');
    await s.driver.wait(async () => (await webansicht()).sichtbar === true, 5000, 'the view does not come back');
    assert.deepEqual(await lage(), await mitte());

    const vorher = await mitte();
    await klicken(s.driver, '#leiste [data-tun="leiste"]');
    await s.driver.wait(async () => (await mitte())[2] !== vorher[2], 5000, 'the side bar did not fold');
    await warte(700);
    assert.deepEqual(await lage(), await mitte());
    await klicken(s.driver, '#leiste [data-tun="leiste"]');
    await warte(700);
    assert.deepEqual(await lage(), await mitte());

    await klicken(s.driver, '#kopf [data-tun="sprache"][data-wert="en"]');
    await s.driver.wait(async () => (await s.driver.executeScript('return document.documentElement.lang')) === 'en', 5000);
    await fensterbild(s.driver, 'admin-discord-en');
    await klicken(s.driver, '#leiste [data-wert="admin"]');
    await klicken(s.driver, '#haupt [data-tun="adm-reiter"][data-wert="konten"]');
    await klicken(s.driver, '#haupt tr[data-tun="adm-konto"][data-wert="1"] td');
    await element(s.driver, '#haupt [data-schluessel="inhalte"]');
    await s.driver.wait(async () => (await webansicht()).sichtbar === false, 5000, 'the view stays over the staff area');
    await fensterbild(s.driver, 'admin-konto-en');
    await klicken(s.driver, '#kopf [data-tun="sprache"][data-wert="de"]');
  });

  test('a "kein_admin" answer leaves for the library; a refresh without the flag closes the page', async () => {
    // The core now holds a customer's sign in; the page still believes in the staff account.
    assert.ok((await rufe(s.driver, 'anmelden', { mail: 'demo@tarnwick.de', passwort: 'tarnwick' })).ok);
    await klicken(s.driver, '#haupt [data-tun="adm-reiter"][data-wert="konten"]');
    await s.driver.wait(async () => (await ansicht()) === 'bibliothek', 5000, 'the staff area stays');
    await text(s.driver, '#meldungen .meldung.fehler span', 'Dafür fehlt diesem Konto die Berechtigung.');
    await weg(s.driver, '#leiste [data-wert="admin"]');

    assert.ok(await webansicht(), 'the hidden staff web page is kept');
    await klicken(s.driver, '#leiste [data-wert="discord"]');
    await s.driver.wait(async () => (await webansicht()) === null, 10000, 'the staff web page stays open');
    await s.driver.wait(async () => (await ansicht()) === 'bibliothek', 5000, 'the view "discord" stays');
    await weg(s.driver, '#leiste [data-wert="discord"]');
  });
});
