#!/usr/bin/env node
// Screenshots of the page with the stand-in page interface (fake-huelle.js), for looking at the
// frame by eye without the real window: serves ui/ on loopback under the page's content security
// policy, puts the stand-in's script before the page's own scripts and lets headless Chromium
// take one picture per variant.
//
//   node tests/ui/bildschirm.mjs [output folder, default build/bildschirm]
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const wurzel = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const ui = join(wurzel, 'ui');
const ausgabe = resolve(process.argv[2] ?? join(wurzel, 'build', 'bildschirm'));

const POLITIK = [
  "default-src 'self'", "img-src 'self' data: blob: http://127.0.0.1:*",
  "style-src 'self' 'unsafe-inline'", "font-src 'self'", 'connect-src ipc: http://ipc.localhost',
  "script-src 'self'", "object-src 'none'", "base-uri 'none'", "form-action 'none'",
].join('; ');
const ARTEN = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.svg': 'image/svg+xml', '.webp': 'image/webp',
  '.woff2': 'font/woff2', '.txt': 'text/plain; charset=utf-8',
};

const server = createServer((anfrage, antwort) => {
  const pfad = decodeURIComponent(new URL(anfrage.url, 'http://x').pathname);
  let datei = pfad === '/_ersatz/fake-huelle.js'
    ? join(wurzel, 'tests', 'ui', 'fake-huelle.js')
    : join(ui, normalize(pfad === '/' ? '/index.html' : pfad));
  if (!datei.startsWith(ui) && !datei.endsWith('fake-huelle.js')) datei = '';
  let inhalt;
  try {
    inhalt = readFileSync(datei);
  } catch {
    antwort.writeHead(404).end();
    return;
  }
  const kopf = { 'Content-Type': ARTEN[extname(datei)] ?? 'application/octet-stream' };
  if (datei.endsWith('.html')) {
    kopf['Content-Security-Policy'] = POLITIK;
    inhalt = inhalt.toString().replace('<script src="symbole.js">',
      '<script src="/_ersatz/fake-huelle.js"></script>\n<script src="symbole.js">');
  }
  antwort.writeHead(200, kopf).end(inhalt);
});
await new Promise((fertig) => server.listen(0, '127.0.0.1', fertig));
const basis = `http://127.0.0.1:${server.address().port}/index.html`;

const VARIANTEN = [
  ['de-hell', ''],
  ['en-hell', 'sprache=en'],
  ['de-dunkel', 'dunkel=1'],
  ['en-dunkel', 'sprache=en&dunkel=1'],
  ['de-eingeklappt', 'eingeklappt=1'],
  ['en-dunkel-eingeklappt-maximiert', 'sprache=en&dunkel=1&eingeklappt=1&maximiert=1'],
  ['de-angemeldet-menue', 'angemeldet=1&klick=' + encodeURIComponent('[data-tun=klappe]')],
  ['en-dunkel-angemeldet-menue', 'sprache=en&dunkel=1&angemeldet=1&klick=' +
    encodeURIComponent('[data-tun=klappe]')],
  ['de-einstellungen-gewaehlt', 'klick=' + encodeURIComponent('[data-wert=einstellungen]')],
  ['de-frage-meldungen', 'zeige=frage'],
  ['en-dunkel-frage-rot-meldungen', 'sprache=en&dunkel=1&zeige=frage-rot'],
  ['de-frage-geschlossen', 'zeige=frage-zu'],
];

mkdirSync(ausgabe, { recursive: true });
try {
  for (const [name, frage] of VARIANTEN) {
    const bild = join(ausgabe, `${name}.png`);
    // Asynchronously: the server runs in this process and must answer meanwhile.
    await promisify(execFile)('chromium', [
      '--headless', '--no-sandbox', '--disable-gpu', '--hide-scrollbars',
      '--force-device-scale-factor=1', '--virtual-time-budget=3000', '--window-size=1280,800',
      `--screenshot=${bild}`, `${basis}?${frage}`,
    ], { timeout: 60000 });
    console.log(bild);
  }
} finally {
  server.closeAllConnections();
  server.close();
}
