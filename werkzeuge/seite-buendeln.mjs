#!/usr/bin/env node
// Bundles the front end's modules (oberflaeche/) with esbuild into the one app.js that the page
// loads: one closed function in strict mode, not minified, so names and lines stay readable in
// the web inspector. The file is replaced only when the bundle changed, in one step, so a
// build that reads it meanwhile sees either the old or the new one.
//
//   node werkzeuge/seite-buendeln.mjs [output file, default ui/app.js]
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const wurzel = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export const EINSTIEG = join(wurzel, 'oberflaeche', 'app.js');

// The bundle as text, and esbuild's record of the modules and their imports.
export async function buendeln() {
  const ergebnis = await build({
    entryPoints: [EINSTIEG],
    // The module names in the bundle's comments are the same from wherever it is built.
    absWorkingDir: wurzel,
    bundle: true,
    // Plain statements, wrapped in the one function below: the page's scripts share one
    // global scope, and none of app.js's names may reach it.
    format: 'esm',
    banner: { js: "(function () {\n'use strict';" },
    footer: { js: '})();' },
    charset: 'utf8',
    legalComments: 'none',
    write: false,
    metafile: true,
    logLevel: 'silent',
  });
  return { text: ergebnis.outputFiles[0].text, metafile: ergebnis.metafile };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const ziel = resolve(process.argv[2] ?? join(wurzel, 'ui', 'app.js'));
  try {
    const { text } = await buendeln();
    let alt = null;
    try {
      alt = readFileSync(ziel, 'utf8');
    } catch {
      // not there yet
    }
    if (alt !== text) {
      const neu = `${ziel}.${process.pid}.neu`;
      writeFileSync(neu, text);
      renameSync(neu, ziel);
    }
  } catch (fehler) {
    console.error(`seite-buendeln: ${fehler.message}`);
    process.exit(1);
  }
}
