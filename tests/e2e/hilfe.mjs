// The real program under WebKitWebDriver: one driver process per session on a port of its
// own, the program started by the driver with --automation in test mode.
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import webdriver from 'selenium-webdriver';
import http from 'selenium-webdriver/http/index.js';

export const BUILD = process.env.TARNWICK_BUILD ?? join(import.meta.dirname, '../../build');
export const PROGRAMM = join(BUILD, 'tarnwick-launcher');

export function freierPort() {
  return new Promise((fertig, fehler) => {
    const s = net.createServer();
    s.on('error', fehler);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => fertig(port));
    });
  });
}

async function warteAufDriver(adresse, prozess) {
  for (let i = 0; i < 200; i++) {
    if (prozess.exitCode !== null) throw new Error('WebKitWebDriver ended');
    try {
      const r = await fetch(`${adresse}/status`);
      if (r.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error('WebKitWebDriver did not start');
}

export function tempOrdner() {
  return mkdtempSync(join(tmpdir(), 'tarnwick-e2e-'));
}

// A session with the launcher's window. `umgebung` is added to the program's environment;
// `dateien` (name -> text) are written into the data folder before the program starts;
// `programm` is another build of the launcher.
export async function sitzung({ umgebung = {}, dateien = {}, programm = PROGRAMM } = {}) {
  const ordner = tempOrdner();
  mkdirSync(join(ordner, 'daten'), { recursive: true });
  for (const [name, text] of Object.entries(dateien)) writeFileSync(join(ordner, 'daten', name), text);
  const port = await freierPort();
  const env = {
    ...process.env,
    LAUNCHER_DATEN: join(ordner, 'daten'),
    WEBVIEW2_USER_DATA_FOLDER: join(ordner, 'ansicht'),
    LAUNCHER_SERVER: 'http://127.0.0.1:1',
    ...umgebung,
  };
  const treiber = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: 'ignore' });
  const adresse = `http://127.0.0.1:${port}`;
  await warteAufDriver(adresse, treiber);
  const faehigkeiten = new webdriver.Capabilities({
    'webkitgtk:browserOptions': { binary: programm, args: ['--automation'] },
  });
  const driver = await webdriver.WebDriver.createSession(new http.Executor(new http.HttpClient(adresse)), faehigkeiten);
  let beendet = false;
  return {
    driver,
    ordner,
    env,
    // Ends the program (once); its folder goes too unless `behalten` keeps it for a later look.
    async beenden({ behalten = false } = {}) {
      if (beendet) return;
      beendet = true;
      try {
        await driver.quit();
      } finally {
        await prozessEnde(treiber);
        // The web view's own processes may still be writing their cache for a moment.
        if (!behalten) rmSync(ordner, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
      }
    },
  };
}

// Ends a child process and waits for it, at most a few seconds.
function prozessEnde(prozess) {
  if (prozess.exitCode !== null || prozess.signalCode !== null) return Promise.resolve();
  return new Promise((fertig) => {
    const uhr = setTimeout(fertig, 5000);
    prozess.once('exit', () => {
      clearTimeout(uhr);
      fertig();
    });
    prozess.kill();
  });
}

// Calls a command through the page interface: {ok: answer} or {abgelehnt: rejection}.
// Byte arguments and answers cross WebDriver as arrays of numbers.
export function rufe(driver, name, argumente, bytes = false) {
  return driver.executeAsyncScript(
    `const [name, argumente, bytes, fertig] = arguments;
     const werte = bytes ? new Uint8Array(argumente) : argumente;
     window.huelle.befehl(name, werte).then(
       (a) => fertig({ ok: a instanceof Uint8Array ? { bytes: Array.from(a) } : a }),
       (e) => fertig({ abgelehnt: e }));`,
    name, argumente, bytes);
}

export function warte(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

// Starts a stand-in server of the build that prints its address on its first line.
async function dienstStarten(name, argumente) {
  const prozess = spawn(join(BUILD, name), argumente, { stdio: ['ignore', 'pipe', 'ignore'] });
  const adresse = await new Promise((fertig, fehler) => {
    let text = '';
    prozess.stdout.on('data', (teil) => {
      text += teil;
      if (text.includes('\n')) fertig(text.split('\n')[0].trim());
    });
    prozess.on('exit', () => fehler(new Error(`${name} ended`)));
  });
  return { prozess, adresse };
}

// The stand-in release feed of openOMSI (werkzeuge/feed) with these arguments: its base
// address and a function that ends it.
export async function feedServer(argumente) {
  const { prozess, adresse } = await dienstStarten('feed-server', argumente);
  return { adresse, beenden: () => prozess.kill('SIGTERM') };
}

// The stand-in studio server with its demo answers (the program `make run` uses), on a port
// of its own. Gives its address, the requests it got so far, and a function that ends it.
export async function studioServer(argumente = []) {
  const { prozess, adresse } = await dienstStarten('studio-server', argumente);
  return {
    adresse,
    // [{methode, pfad, token}] of every request so far, in order.
    async anfragen() {
      return (await fetch(`${adresse}/studio/anfragen`)).json();
    },
    beenden(signal = 'SIGTERM') {
      prozess.kill(signal);
    },
    // Ends it at once, open connections too, and waits for that.
    async abbrechen() {
      await new Promise((fertig) => {
        if (prozess.exitCode !== null || prozess.signalCode !== null) return fertig();
        prozess.once('exit', fertig);
        prozess.kill('SIGKILL');
      });
    },
  };
}

// Waits until an element matches and gives it.
export function element(driver, css, ms = 10000) {
  return driver.wait(webdriver.until.elementLocated(webdriver.By.css(css)), ms, `nothing matches ${css}`);
}

// How many elements match, counted in the page: no element handles, so a redraw between the
// search and its answer cannot make the count fail.
export async function anzahl(driver, css) {
  return driver.executeScript('return document.querySelectorAll(arguments[0]).length', css);
}

// Waits until nothing matches any more. A search that met an element while the page replaced
// it is asked again.
export async function weg(driver, css, ms = 10000) {
  await driver.wait(async () => {
    try {
      return (await driver.findElements(webdriver.By.css(css))).length === 0;
    } catch (fehler) {
      if (fehler.name === 'StaleElementReferenceError') return false;
      throw fehler;
    }
  }, ms, `${css} is still there`);
}

// Waits until the page's motion has settled (endless animations such as a spinner do not
// count), at most 3 s, and two more frames have been drawn, so that the window shows the end.
export async function bewegungAbwarten(driver) {
  await driver.executeAsyncScript(`
    const fertig = arguments[0];
    const bis = Date.now() + 3000;
    const laeuft = () => document.getAnimations().some((a) => a.playState === 'running' &&
      a.effect && a.effect.getComputedTiming().endTime !== Infinity);
    const gezeichnet = () => requestAnimationFrame(() => requestAnimationFrame(() => fertig()));
    const pruefen = () => (!laeuft() || Date.now() > bis ? gezeichnet() : setTimeout(pruefen, 20));
    pruefen();`);
}

// Saves a screenshot of the page as build/e2e/NAME.png, for looking at by eye, once the
// motion has settled.
export async function bildSpeichern(driver, name) {
  await bewegungAbwarten(driver);
  const png = Buffer.from(await driver.takeScreenshot(), 'base64');
  mkdirSync(join(BUILD, 'e2e'), { recursive: true });
  writeFileSync(join(BUILD, 'e2e', `${name}.png`), png);
  return png;
}

// The main window as the display shows it, as build/e2e/NAME.png, once the main page's motion
// has settled: child views are widgets of the window, which a screenshot of the page lacks.
// The driver must be in the main page.
export async function fensterbild(driver, name) {
  await bewegungAbwarten(driver);
  mkdirSync(join(BUILD, 'e2e'), { recursive: true });
  const datei = join(BUILD, 'e2e', `${name}.png`);
  const antwort = await rufe(driver, 'test_fensterbild', { datei });
  if (!('ok' in antwort)) throw new Error(`no picture of the window: ${JSON.stringify(antwort)}`);
  return datei;
}

// Clicks an element once it can be hit as a user would hit it: scrolled to the middle of its
// scrolling box (which WebDriver does not do for a box inside the page), holding still over two
// frames (not entering, moving or growing any more) and the topmost element at its centre (not
// covered by a backdrop, a ghost or a box that is still growing). A click that WebDriver still
// finds not interactable is tried again.
export async function klicken(driver, css, ms = 10000) {
  let ziel = await element(driver, css, ms);
  await driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', ziel);
  await driver.wait(async () => {
    // A redraw may replace the element between the tries: find it again then.
    const neuSuchen = async () => {
      ziel = await element(driver, css, ms);
      await driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', ziel);
      return false;
    };
    let bereit;
    try {
      bereit = await driver.executeAsyncScript(`
      const [e, fertig] = arguments;
      const lage = () => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].join(); };
      const vorher = lage();
      requestAnimationFrame(() => requestAnimationFrame(() => {
        const r = e.getBoundingClientRect();
        const oben = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        fertig(e.isConnected && r.width > 0 && r.height > 0 && lage() === vorher &&
          Boolean(oben) && (oben === e || e.contains(oben)));
      }));`, ziel);
    } catch (fehler) {
      if (fehler.name === 'StaleElementReferenceError') return neuSuchen();
      throw fehler;
    }
    if (!bereit) return false;
    try {
      await ziel.click();
      return true;
    } catch (fehler) {
      if (fehler.name === 'ElementNotInteractableError' || fehler.name === 'ElementClickInterceptedError') return false;
      if (fehler.name === 'StaleElementReferenceError') return neuSuchen();
      throw fehler;
    }
  }, ms, `${css} cannot be clicked`);
  return ziel;
}

// Waits until the element shows exactly this text; entering elements fade in, and WebDriver
// reads only visible text. The element may come late or be replaced meanwhile: the whole wait,
// its finding included, has the one limit.
export async function text(driver, css, erwartet, ms = 5000) {
  let zuletzt;
  await driver.wait(async () => {
    const gefunden = await driver.findElements(webdriver.By.css(css));
    if (!gefunden.length) return false;
    try {
      zuletzt = await gefunden[0].getText();
    } catch (fehler) {
      if (fehler.name === 'StaleElementReferenceError') return false;
      throw fehler;
    }
    return zuletzt === erwartet;
  }, ms).catch(() => {
    throw new Error(`${css} shows ${JSON.stringify(zuletzt)}, not ${JSON.stringify(erwartet)}`);
  });
}

// Signs the window in with the stand-in studio's demo account through the sign in dialog.
export async function demoAnmelden(driver) {
  await klicken(driver, '#kopf [data-tun="anmelden"]');
  await (await element(driver, '#fenster input[name="mail"]')).sendKeys('demo@tarnwick.de');
  await (await element(driver, '#fenster input[name="passwort"]')).sendKeys('tarnwick');
  await klicken(driver, '#fenster button[type="submit"]');
  await weg(driver, '#fenster .dialog');
  await element(driver, '#kopf .konto');
}

// A stand-in for xdg-open on PATH that notes what it was asked to open.
export function oeffnerErsatz(ordner) {
  const bin = join(ordner, 'bin');
  mkdirSync(bin, { recursive: true });
  const protokoll = join(ordner, 'geoeffnet.txt');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${protokoll}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  return { bin, geoeffnet: () => (existsSync(protokoll) ? readFileSync(protokoll, 'utf8').split('\n').filter(Boolean) : []) };
}

// Jobs and the add-on's start refuse while any OMSI 2 runs on the machine, and the game button's
// end-to-end test runs a stand-in one beside the other files; waits until none runs.
export async function spielFrei() {
  const laeuft = () => readdirSync('/proc').some((pid) => {
    try {
      return /^omsi2?\.exe$/i.test(readFileSync(`/proc/${pid}/comm`, 'utf8').trim());
    } catch {
      return false;
    }
  });
  for (let i = 0; i < 600 && laeuft(); i++) await new Promise((r) => setTimeout(r, 100));
}

// The stand-in installer, its copy signed with `schluessel` (a minisign secret-key file).
export function setupMitSignatur(ordner, schluessel) {
  const setup = join(ordner, 'setup');
  copyFileSync(join(BUILD, 'studio-setup'), setup);
  if (schluessel) {
    const r = spawnSync('minisign', ['-S', '-s', schluessel, '-m', setup, '-x', `${setup}.minisig`, '-t', 'e2e']);
    if (r.status !== 0) throw new Error(`minisign: ${r.stderr}`);
  }
  return setup;
}
