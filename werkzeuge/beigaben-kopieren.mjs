#!/usr/bin/env node
// Copies the front end's third-party assets out of the pinned npm packages (see
// package-lock.json): the icon table ui/symbole.js from @tabler/icons and the fonts with their
// licence texts from the @fontsource packages. The output is committed, so building the
// program needs neither npm nor the network; run this again only after changing the lock.
//
//   node werkzeuge/beigaben-kopieren.mjs [target folder, default ui]
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const wurzel = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const ziel = resolve(process.argv[2] ?? join(wurzel, 'ui'));

// The icons the front end draws, in the order of the table.
export const SYMBOL_NAMEN = [
  'layout-sidebar-left-collapse', 'layout-sidebar-left-expand', 'disc', 'settings', 'plus',
  'refresh', 'external-link', 'lifebuoy', 'chevron-down', 'download', 'trash', 'folder-open',
  'check', 'player-pause', 'player-play', 'x', 'user', 'logout', 'arrow-left', 'file-check',
  'tool', 'alert-triangle', 'book-2', 'info-circle', 'search', 'wifi-off', 'circle-check',
  'shield-check', 'user-search', 'lock', 'user-plus', 'moon', 'sun', 'users', 'message',
  'paperclip', 'arrow-right', 'building-store', 'shopping-cart', 'shopping-cart-plus',
  'receipt', 'file-invoice', 'credit-card', 'clock', 'chevron-right', 'bus', 'activity',
  'loader-2', 'brand-discord', 'flask', 'list', 'send', 'pencil', 'photo-plus',
];

// Package, file inside its "files" folder (the asset keeps that name).
const SCHRIFTEN = [
  ['@fontsource/barlow', 'barlow-latin-400-normal.woff2'],
  ['@fontsource/barlow', 'barlow-latin-500-normal.woff2'],
  ['@fontsource/barlow', 'barlow-latin-600-normal.woff2'],
  ['@fontsource/barlow', 'barlow-latin-700-normal.woff2'],
  ['@fontsource/saira', 'saira-latin-700-normal.woff2'],
  ['@fontsource/saira', 'saira-latin-800-normal.woff2'],
  ['@fontsource/google-sans', 'google-sans-latin-500-normal.woff2'],
];

const LIZENZEN = [
  ['@fontsource/barlow', 'schriften/LIZENZ_Barlow_OFL.txt'],
  ['@fontsource/saira', 'schriften/LIZENZ_Saira_OFL.txt'],
  ['@fontsource/google-sans', 'schriften/LIZENZ_GoogleSans_OFL.txt'],
  ['@tabler/icons', 'LIZENZ_Tabler_Icons_MIT.txt'],
];

// `npm ci` installs the packages flat under node_modules; their export maps hide the files.
function paketOrdner(name) {
  return join(wurzel, 'node_modules', name);
}

function paketVersion(name) {
  return JSON.parse(readFileSync(join(paketOrdner(name), 'package.json'), 'utf8')).version;
}

function attributText(wert) {
  return String(wert).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

// The inner markup of one outline icon: its elements without the svg wrapper, whose view box,
// stroke and size the page's `sym` and the style sheet give.
function symbolMarkup(knoten, name) {
  const elemente = knoten[name];
  if (!elemente) throw new Error(`icon "${name}" is not in @tabler/icons`);
  return elemente
    .map(([tag, attribute]) => {
      const teile = Object.entries(attribute)
        .filter(([schluessel]) => schluessel !== 'key')
        .map(([schluessel, wert]) => ` ${schluessel}="${attributText(wert)}"`);
      return `<${tag}${teile.join('')}/>`;
    })
    .join('');
}

function symboleSchreiben() {
  const ordner = paketOrdner('@tabler/icons');
  const knoten = JSON.parse(readFileSync(join(ordner, 'tabler-nodes-outline.json'), 'utf8'));
  const zeilen = SYMBOL_NAMEN.map(
    (name) => `  ${JSON.stringify(name)}: ${JSON.stringify(symbolMarkup(knoten, name))},`);
  const text =
    `// Icon table of the front end: outline icons of Tabler Icons ${paketVersion('@tabler/icons')}\n` +
    '// (MIT licence, assets/LIZENZ_Tabler_Icons_MIT.txt), drawn with the stroke in a 24 x 24\n' +
    '// view box. Written by werkzeuge/beigaben-kopieren.mjs; do not edit by hand.\n' +
    "'use strict';\n" +
    `const SYMBOLE = {\n${zeilen.join('\n')}\n};\n`;
  writeFileSync(join(ziel, 'symbole.js'), text);
}

function schriftenKopieren() {
  mkdirSync(join(ziel, 'assets', 'schriften'), { recursive: true });
  for (const [paket, datei] of SCHRIFTEN) {
    copyFileSync(join(paketOrdner(paket), 'files', datei), join(ziel, 'assets', 'schriften', datei));
  }
  for (const [paket, datei] of LIZENZEN) {
    copyFileSync(join(paketOrdner(paket), 'LICENSE'), join(ziel, 'assets', datei));
  }
}

mkdirSync(ziel, { recursive: true });
symboleSchreiben();
schriftenKopieren();
