// The front end's files as the program embeds them: exactly the files of the asset table, a page
// without inline scripts, the icon table and fonts as the copy tool makes them, and the images in
// their formats and sizes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { test } from 'node:test';
import jsdom from 'jsdom';
import { UI, WURZEL } from './hilfe.mjs';

const ASSET_TABELLE = [
  'index.html', 'app.js', 'symbole.js',
  'texte.js', 'texte2.js', 'texte3.js', 'texte4.js', 'texte5.js', 'texte6.js', 'texte7.js',
  'texte8.js', 'texte9.js', 'texte10.js', 'stil.css',
  'assets/logo.svg', 'assets/steam-symbol.svg', 'assets/google-g.svg',
  'assets/powered-by-stripe.svg',
  'assets/tarnwick-hintergrund-a-1920x1080.webp', 'assets/tarnwick-hintergrund-a-3840x2160.webp',
  'assets/schriften/barlow-latin-400-normal.woff2', 'assets/schriften/barlow-latin-500-normal.woff2',
  'assets/schriften/barlow-latin-600-normal.woff2', 'assets/schriften/barlow-latin-700-normal.woff2',
  'assets/schriften/saira-latin-700-normal.woff2', 'assets/schriften/saira-latin-800-normal.woff2',
  'assets/schriften/google-sans-latin-500-normal.woff2',
  'assets/schriften/LIZENZ_Barlow_OFL.txt', 'assets/schriften/LIZENZ_Saira_OFL.txt',
  'assets/schriften/LIZENZ_GoogleSans_OFL.txt', 'assets/LIZENZ_Tabler_Icons_MIT.txt',
];

const SKRIPTE = ['symbole.js', 'texte.js', 'texte2.js', 'texte3.js', 'texte4.js', 'texte5.js',
  'texte6.js', 'texte7.js', 'texte8.js', 'texte9.js', 'texte10.js', 'app.js'];

function alleDateien(ordner, basis = ordner) {
  return readdirSync(ordner).flatMap((name) => {
    const pfad = join(ordner, name);
    return statSync(pfad).isDirectory() ? alleDateien(pfad, basis) : [relative(basis, pfad)];
  });
}

function seiteDokument() {
  return new jsdom.JSDOM(readFileSync(join(UI, 'index.html'), 'utf8')).window.document;
}

test('ui/ holds exactly the 31 files of the asset table', () => {
  assert.equal(ASSET_TABELLE.length, 31);
  assert.deepEqual(alleDateien(UI).sort(), [...ASSET_TABELLE].sort());
});

test('the page is the empty frame with its scripts in order and nothing inline', () => {
  const document = seiteDokument();
  assert.equal(document.documentElement.lang, 'de');
  assert.equal(document.title, 'Tarnwick Launcher');
  assert.equal(document.querySelector('meta[charset]').getAttribute('charset').toLowerCase(), 'utf-8');
  assert.equal(document.querySelector('meta[name="viewport"]').content, 'width=device-width, initial-scale=1');
  assert.deepEqual([...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.getAttribute('href')),
    ['stil.css']);
  assert.equal(document.querySelectorAll('style').length, 0);

  const skripte = [...document.querySelectorAll('script')];
  assert.deepEqual(skripte.map((s) => s.getAttribute('src')), SKRIPTE);
  for (const skript of skripte) {
    assert.equal(skript.textContent, '', 'no inline script');
    assert.equal(skript.parentElement, document.body);
    assert.ok(!skript.hasAttribute('type') && !skript.async && !skript.defer, 'plain scripts');
  }
  const inlineHandler = [...document.querySelectorAll('*')].flatMap((e) =>
    [...e.attributes].filter((a) => a.name.startsWith('on')).map((a) => a.name));
  assert.deepEqual(inlineHandler, []);

  const koerper = [...document.body.children].filter((e) => e.tagName !== 'SCRIPT');
  assert.deepEqual(koerper.map((e) => `${e.tagName.toLowerCase()}#${e.id}`),
    ['div#app', 'div#fenster', 'div#meldungen']);
  assert.equal(document.getElementById('app').className, 'rahmen');
  assert.deepEqual([...document.getElementById('app').children].map((e) =>
    `${e.tagName.toLowerCase()}#${e.id}.${e.className}`),
  ['div#.ecke-logo', 'header#kopf.kopf', 'nav#leiste.leiste', 'main#haupt.haupt', 'footer#fuss.fuss']);
  assert.equal(document.getElementById('meldungen').getAttribute('aria-live'), 'polite');

  const logo = document.querySelector('.ecke-logo > img.logo');
  assert.equal(logo.getAttribute('src'), 'assets/logo.svg');
  assert.equal(logo.getAttribute('alt'), 'Tarnwick');
  assert.deepEqual([...document.querySelectorAll('[data-fenster-ziehen]')].map((e) => e.className),
    ['ecke-logo', 'kopf']);
  for (const id of ['kopf', 'leiste', 'haupt', 'fuss', 'fenster', 'meldungen']) {
    assert.equal(document.getElementById(id).childNodes.length, 0, `${id} starts empty`);
  }
});

test('app.js is one closed unit in strict mode', () => {
  const text = readFileSync(join(UI, 'app.js'), 'utf8');
  const code = text.split('\n').filter((zeile) => !zeile.startsWith('//')).join('\n').trim();
  assert.ok(code.startsWith("(function () {\n'use strict';"));
  assert.ok(code.endsWith('})();'));
});

test('the copy tool makes the committed icon table, fonts and licences from the lock', () => {
  const ziel = mkdtempSync(join(tmpdir(), 'beigaben-'));
  try {
    execFileSync(process.execPath, [join(WURZEL, 'werkzeuge', 'beigaben-kopieren.mjs'), ziel]);
    const gemacht = alleDateien(ziel);
    const erwartet = ASSET_TABELLE.filter((d) => d === 'symbole.js' || d.includes('LIZENZ') || d.endsWith('.woff2'));
    assert.deepEqual(gemacht.sort(), erwartet.sort());
    for (const datei of erwartet) {
      assert.ok(readFileSync(join(ziel, datei)).equals(readFileSync(join(UI, datei))), `${datei} differs`);
    }
  } finally {
    rmSync(ziel, { recursive: true, force: true });
  }
});

test('the icon table holds the 54 outline icons as path markup', () => {
  const text = readFileSync(join(UI, 'symbole.js'), 'utf8');
  const SYMBOLE = new Function(`${text}; return SYMBOLE;`)();
  const namen = Object.keys(SYMBOLE);
  assert.equal(namen.length, 54);
  for (const name of ['disc', 'lifebuoy', 'shield-check', 'brand-discord', 'flask', 'building-store',
    'settings', 'wifi-off', 'layout-sidebar-left-collapse', 'layout-sidebar-left-expand', 'photo-plus']) {
    assert.ok(namen.includes(name), name);
  }
  for (const [name, markup] of Object.entries(SYMBOLE)) {
    assert.match(markup, /^(<path d="[^"]+"\/>)+$/, name);
  }
  assert.match(readFileSync(join(UI, 'assets', 'LIZENZ_Tabler_Icons_MIT.txt'), 'utf8'), /MIT License/);
  for (const familie of ['Barlow', 'Saira', 'GoogleSans']) {
    assert.match(readFileSync(join(UI, 'assets', 'schriften', `LIZENZ_${familie}_OFL.txt`), 'utf8'),
      /SIL Open Font License, Version 1\.1/);
  }
});

function webpGroesse(datei) {
  const b = readFileSync(datei);
  assert.equal(b.toString('ascii', 0, 4), 'RIFF');
  assert.equal(b.toString('ascii', 8, 12), 'WEBP');
  const art = b.toString('ascii', 12, 16);
  if (art === 'VP8X') return [1 + b.readUIntLE(24, 3), 1 + b.readUIntLE(27, 3)];
  if (art === 'VP8 ') return [b.readUInt16LE(26) & 0x3fff, b.readUInt16LE(28) & 0x3fff];
  if (art === 'VP8L') {
    const bits = b.readUInt32LE(21);
    return [(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1];
  }
  throw new Error(`unknown WebP chunk ${art}`);
}

test('the images have their formats and sizes', () => {
  assert.deepEqual(webpGroesse(join(UI, 'assets', 'tarnwick-hintergrund-a-1920x1080.webp')), [1920, 1080]);
  assert.deepEqual(webpGroesse(join(UI, 'assets', 'tarnwick-hintergrund-a-3840x2160.webp')), [3840, 2160]);
  const { DOMParser } = new jsdom.JSDOM('').window;
  const groessen = {
    'logo.svg': null, 'steam-symbol.svg': null, 'google-g.svg': ['20', '20'],
    'powered-by-stripe.svg': ['150', '34'],
  };
  for (const [datei, groesse] of Object.entries(groessen)) {
    const svg = new DOMParser().parseFromString(readFileSync(join(UI, 'assets', datei), 'utf8'), 'image/svg+xml');
    const wurzel = svg.documentElement;
    assert.equal(wurzel.localName, 'svg', datei);
    assert.equal(wurzel.namespaceURI, 'http://www.w3.org/2000/svg', datei);
    assert.equal(svg.querySelectorAll('script, foreignObject, image, text').length, 0, datei);
    if (groesse) assert.deepEqual([wurzel.getAttribute('width'), wurzel.getAttribute('height')], groesse, datei);
  }
});

// The faces of every first draw (running text, buttons and the side bar, headings) come with the
// page, so the first frame is laid out in them rather than in a fallback that is swapped later.
test('the page fetches the faces of the first draw as the style sheet asks for them', () => {
  const css = readFileSync(join(UI, 'stil.css'), 'utf8');
  const flaechen = new Map([...css.matchAll(/@font-face\s*\{([^}]*)\}/g)].map(([, regel]) => [
    regel.match(/url\("([^"]+)"\)/)[1],
    `${regel.match(/font-family:\s*"([^"]+)"/)[1]} ${regel.match(/font-weight:\s*(\d+)/)[1]}`,
  ]));
  const vorab = [...seiteDokument().querySelectorAll('link[rel="preload"]')];
  for (const link of vorab) {
    const adresse = link.getAttribute('href');
    assert.ok(flaechen.has(adresse), `${adresse} is a face of the style sheet`);
    // Fonts are fetched in CORS mode; a preload without it would be fetched twice.
    assert.equal(link.getAttribute('as'), 'font', adresse);
    assert.equal(link.getAttribute('type'), 'font/woff2', adresse);
    assert.ok(link.hasAttribute('crossorigin'), adresse);
    assert.equal(link.parentElement.localName, 'head', adresse);
  }
  assert.deepEqual(vorab.map((l) => flaechen.get(l.getAttribute('href'))).sort(),
    ['Barlow 400', 'Saira 700', 'Saira 800']);
});

test('the style sheet names only files of the table, and every font', () => {
  const css = readFileSync(join(UI, 'stil.css'), 'utf8');
  const adressen = [...css.matchAll(/url\("([^"]+)"\)/g)].map((m) => m[1]);
  for (const adresse of adressen) assert.ok(ASSET_TABELLE.includes(adresse), adresse);
  for (const schrift of ASSET_TABELLE.filter((d) => d.endsWith('.woff2'))) {
    assert.ok(adressen.includes(schrift), schrift);
  }
  assert.ok(adressen.includes('assets/tarnwick-hintergrund-a-3840x2160.webp'));
});
