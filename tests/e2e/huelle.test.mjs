// The app shell end to end: the real program in its real window under Xvfb, driven through
// its page interface. Nothing here depends on what the page itself shows.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { BUILD, PROGRAMM, rufe, sitzung, tempOrdner, warte } from './hilfe.mjs';

// A 1 × 1 PNG from a loopback server that counts its requests.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
function bildServer() {
  const anfragen = [];
  const server = http.createServer((req, res) => {
    anfragen.push(req.url);
    res.writeHead(200, { 'Content-Type': 'image/png' });
    res.end(PNG);
  });
  return new Promise((fertig) => server.listen(0, '127.0.0.1', () => fertig({ server, anfragen, port: server.address().port })));
}

describe('the main window', () => {
  let s;
  let bilder;
  before(async () => {
    bilder = await bildServer();
    s = await sitzung();
  });
  after(async () => {
    await s?.beenden();
    bilder?.server.close();
  });

  test('loads the embedded page under the policy: no inline script, inline styles apply', async () => {
    assert.equal(await s.driver.getCurrentUrl(), 'tarnwick://localhost/index.html');
    assert.equal(await s.driver.getTitle(), 'Tarnwick Launcher');
    const r = await s.driver.executeAsyncScript(`
      const fertig = arguments[0];
      const verstoesse = [];
      document.addEventListener('securitypolicyviolation', (e) => verstoesse.push(e.violatedDirective));
      window.__lief = false;
      const skript = document.createElement('script');
      skript.textContent = 'window.__lief = true';
      document.body.appendChild(skript);
      const kasten = document.createElement('div');
      kasten.setAttribute('style', 'width: 123px; height: 7px');
      document.body.appendChild(kasten);
      setTimeout(() => fertig({ lief: window.__lief, breite: kasten.getBoundingClientRect().width, verstoesse }), 50);`);
    assert.equal(r.lief, false);
    assert.equal(r.breite, 123);
    assert.ok(r.verstoesse.some((d) => d.startsWith('script-src')), JSON.stringify(r.verstoesse));
  });

  test('images load from loopback servers only; the page opens no connection of its own', async () => {
    const r = await s.driver.executeAsyncScript(`
      const [port, fertig] = arguments;
      const laden = (src) => new Promise((ok) => {
        const img = new Image();
        img.onload = () => ok('geladen');
        img.onerror = () => ok('blockiert');
        img.src = src;
      });
      Promise.all([
        laden('http://127.0.0.1:' + port + '/erlaubt.png'),
        laden('http://localhost:' + port + '/fremd.png'),
        fetch('http://127.0.0.1:' + port + '/abruf').then(() => 'geladen', () => 'blockiert'),
      ]).then(fertig);`, bilder.port);
    assert.deepEqual(r, ['geladen', 'blockiert', 'blockiert']);
    assert.deepEqual(bilder.anfragen, ['/erlaubt.png']);
  });

  test('a command answers with its JSON value', async () => {
    const argumente = { zahl: 18446744073709552000, text: 'ä "x" \u2028', liste: [null, true, {}] };
    assert.deepEqual(await rufe(s.driver, 'test_echo', argumente), { ok: argumente });
    assert.deepEqual(await rufe(s.driver, 'fenster_menue', { anMaus: false }), { ok: null });
    const menue = (await rufe(s.driver, 'test_systemmenue', {})).ok;
    assert.equal(menue.offen, true);
    assert.deepEqual(menue.eintraege.map((e) => e.aktiv), [false, true, true, true, true, true]);
    assert.deepEqual([menue.ort[0] - menue.fenster[0], menue.ort[1] - menue.fenster[1]], [10, 44]);
  });

  test('the window carries the logo as its icon (_NET_WM_ICON)', async () => {
    const groessen = (await rufe(s.driver, 'test_fenstersymbol', {})).ok;
    assert.deepEqual(groessen, [[16, 16], [24, 24], [32, 32], [48, 48], [64, 64], [128, 128], [256, 256]]);
  });

  test('bytes go in and come back as bytes', async () => {
    const bytes = [0, 1, 2, 127, 128, 254, 255];
    assert.deepEqual(await rufe(s.driver, 'test_echo', bytes, true), { ok: { bytes } });
    assert.deepEqual(await rufe(s.driver, 'test_echo', [], true), { ok: { bytes: [] } });
    const gross = await s.driver.executeAsyncScript(`
      const fertig = arguments[0];
      const b = new Uint8Array(3 * 1024 * 1024).map((_, i) => (i * 31) & 255);
      window.huelle.befehl('test_echo', b.buffer).then((a) =>
        fertig(a.length === b.length && a.every((x, i) => x === b[i])));`);
    assert.equal(gross, true);
  });

  test('a failing body rejects with the Fehler object, the dispatcher with its text', async () => {
    const fehler = { code: 'platz', text: 'voll', wert: { frei: 1 } };
    assert.deepEqual(await rufe(s.driver, 'test_echo', { fehler }), { abgelehnt: fehler });
    assert.deepEqual(await rufe(s.driver, 'gibtsnicht', {}), { abgelehnt: 'command gibtsnicht not found' });
    const fehlt = await rufe(s.driver, 'fenster_menue', { an_maus: true });
    assert.match(fehlt.abgelehnt, /missing required key anMaus/);
  });

  test('hostile messages are each answered once and the next call still is', async () => {
    const r = await s.driver.executeAsyncScript(`
      const fertig = arguments[0];
      const post = (m) => window.webkit.messageHandlers.huelle.postMessage(m);
      const tief = '['.repeat(200000) + ']'.repeat(200000);
      Promise.all([
        post({ art: 'befehl', name: 'start\\u0000junk', json: '{}' }),
        post({ art: 'befehl', name: 'omsi_pruefen', json: '{"pfad":' + tief + '}' }),
        post({ art: 'befehl', name: 'omsi_pruefen', json: '{"pfad":"a","pfad":"b"}' }),
        window.huelle.befehl('omsi_pruefen', { pfad: '' }),
      ]).then(fertig);`);
    assert.equal(r[0], 't"command start\\u0000junk not found"');
    assert.match(r[1], /^t"invalid arguments for command omsi_pruefen: /);
    assert.match(r[2], /^t"invalid arguments for command omsi_pruefen: /);
    assert.equal(r[3], false);
  });

  test('events reach the page until it stops listening', async () => {
    const r = await s.driver.executeAsyncScript(`
      const fertig = arguments[0];
      const erhalten = [];
      const aus = window.huelle.hoeren('test_echo', (p) => erhalten.push(p));
      window.huelle.befehl('test_echo', { n: 1 })
        .then(() => window.huelle.befehl('test_echo', { n: 2 }))
        .then(() => new Promise((ok) => {
          const warten = () => (erhalten.length >= 2 ? ok() : setTimeout(warten, 5));
          warten();
        }))
        .then(() => { aus(); return window.huelle.befehl('test_echo', { n: 3 }); })
        .then(() => window.huelle.befehl('test_echo', { n: 4 }))
        .then(() => fertig(erhalten));`);
    assert.deepEqual(r, [{ n: 1 }, { n: 2 }]);
  });

  test('the page has its four window operations and nothing beyond the grant', async () => {
    const r = await s.driver.executeAsyncScript(`
      const fertig = arguments[0];
      const f = window.huelle.fenster();
      Promise.all([
        f.istMaximiert(),
        Object.keys(f).sort(),
        window.webkit.messageHandlers.huelle.postMessage({ art: 'operation', name: 'fenster.groesse_setzen' }),
        window.webkit.messageHandlers.huelle.postMessage('fenster.schliessen'),
        window.open('http://127.0.0.1:1/'),
      ]).then(fertig);`);
    assert.deepEqual(r, [false, ['istMaximiert', 'maximierenUmschalten', 'minimieren', 'schliessen'],
      't"nicht erlaubt"', 't"nicht erlaubt"', null]);
    const rahmen = await s.driver.manage().window().getRect();
    assert.deepEqual([rahmen.width, rahmen.height], [1280, 800]);
    await s.driver.manage().window().setRect({ width: 600, height: 400 });
    const klein = await s.driver.manage().window().getRect();
    assert.deepEqual([klein.width, klein.height], [1000, 640]);
    await s.driver.manage().window().setRect({ width: 1280, height: 800 });
  });

  test('the page never navigates away from its origin', async () => {
    await s.driver.executeScript('location.href = arguments[0]', `http://127.0.0.1:${bilder.port}/weg`);
    await warte(500);
    assert.equal(await s.driver.getCurrentUrl(), 'tarnwick://localhost/index.html');
    assert.equal(await s.driver.executeScript('return typeof window.huelle'), 'object');
    assert.ok(!bilder.anfragen.includes('/weg'));
  });

  test('a screenshot of the window', async () => {
    const png = Buffer.from(await s.driver.takeScreenshot(), 'base64');
    assert.equal(png.readUInt32BE(16), 1280);
    assert.equal(png.readUInt32BE(20), 800);
    mkdirSync(join(BUILD, 'e2e'), { recursive: true });
    writeFileSync(join(BUILD, 'e2e', 'fenster.png'), png);
  });
});

describe('start-up', () => {
  test('LAUNCHER_FENSTER_ORT places the window', async () => {
    const s = await sitzung({ umgebung: { LAUNCHER_FENSTER_ORT: ' 100 , 200 ' } });
    try {
      const r = await s.driver.manage().window().getRect();
      assert.deepEqual([r.x, r.y], [100, 200]);
    } finally {
      await s.beenden();
    }
  });

  test('in test mode a second start opens a second window', async () => {
    const [a, b] = await Promise.all([sitzung(), sitzung()]);
    try {
      assert.deepEqual(await Promise.all([a.driver.getTitle(), b.driver.getTitle()]),
        ['Tarnwick Launcher', 'Tarnwick Launcher']);
      assert.deepEqual(await rufe(b.driver, 'test_echo', { b: 1 }), { ok: { b: 1 } });
    } finally {
      await Promise.all([a.beenden(), b.beenden()]);
    }
  });

  test('outside test mode a second start hands over to the running one and ends', async () => {
    const ordner = tempOrdner();
    const env = { ...process.env, HOME: ordner, XDG_RUNTIME_DIR: join(ordner, 'laufzeit'), LAUNCHER_SERVER: 'http://127.0.0.1:1' };
    delete env.LAUNCHER_DATEN;
    const erste = spawn(PROGRAMM, [], { env, stdio: 'ignore' });
    try {
      const steckdose = join(ordner, 'laufzeit', 'com.tarnwick.launcher.sock');
      for (let i = 0; i < 400 && !existsSync(steckdose); i++) await warte(25);
      assert.ok(existsSync(steckdose));
      const zweite = spawn(PROGRAMM, ['zweiter'], { env, stdio: 'ignore' });
      const code = await new Promise((fertig) => zweite.on('exit', (c, signal) => fertig(signal ?? c)));
      assert.equal(code, 0);
      assert.equal(erste.exitCode, null);
    } finally {
      erste.kill();
    }
  });

  test('a shell that cannot start says so on the error output', async () => {
    const env = { ...process.env, LAUNCHER_DATEN: join(tempOrdner(), 'daten') };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const p = spawn(PROGRAMM, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let fehler = '';
    p.stderr.on('data', (d) => { fehler += d; });
    const ende = await new Promise((fertig) => p.on('exit', (code, signal) => fertig({ code, signal })));
    assert.match(fehler, /^Der Launcher konnte nicht starten: /m);
    assert.notEqual(ende.code, 0);
  });
});
