// The rules every text of the tables follows, checked on the tables as the page loads them.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { readFileSync } from 'node:fs';
import { moduleQuellen, seiteLaden } from './hilfe.mjs';

let TEXTE;
let seite;
before(async () => {
  seite = await seiteLaden();
  TEXTE = seite.innen('TEXTE');
});
after(() => seite.schliessen());

const platzhalter = (text) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();

test('every key exists in both languages with the same placeholders', () => {
  assert.deepEqual(Object.keys(TEXTE.en).sort(), Object.keys(TEXTE.de).sort());
  for (const [schluessel, deutsch] of Object.entries(TEXTE.de)) {
    assert.match(schluessel, /^[a-z][a-z0-9]*(_[a-z0-9]+)*$/, schluessel);
    assert.equal(typeof deutsch, 'string', schluessel);
    assert.ok(deutsch.trim(), `${schluessel} is empty`);
    assert.deepEqual(platzhalter(TEXTE.en[schluessel]), platzhalter(deutsch), schluessel);
  }
});

test('no text uses hyphens or dashes, and none holds markup', () => {
  for (const sprache of ['de', 'en']) {
    for (const [schluessel, text] of Object.entries(TEXTE[sprache])) {
      // File names keep their own spelling (".old-update").
      const ohneDateinamen = text.replace(/\.[A-Za-z0-9]+(-[A-Za-z0-9]+)+/g, '');
      assert.doesNotMatch(ohneDateinamen, /[-\u2010-\u2015\u2212]/, `${sprache}.${schluessel}: ${text}`);
      assert.doesNotMatch(text, /<[a-z/!]/i, `${sprache}.${schluessel}: ${text}`);
    }
  }
});

test('German texts address the user informally', () => {
  for (const [schluessel, text] of Object.entries(TEXTE.de)) {
    assert.doesNotMatch(text, /\b(Ihnen|Ihr|Ihre[mnrs]?|Euch|Eure?)\b/, `${schluessel}: ${text}`);
    // "Sie" as a form of address stands after a verb or mid sentence, capitalised.
    assert.doesNotMatch(text, /[a-zäöüß,] Sie\b/, `${schluessel}: ${text}`);
  }
});

test('every key that the front end\'s modules ask for exists in German', () => {
  // A missing key would show its name on the page. Keys handed on through variables are
  // checked where the frame is drawn.
  const quelle = moduleQuellen().map((datei) => readFileSync(datei, 'utf8')).join('\n');
  const gefragt = new Set([...quelle.matchAll(/\bt\('([a-z0-9_]+)'[,)]/g)].map((m) => m[1]));
  for (const [, a, b] of quelle.matchAll(/\bt\([^()']*\? '([a-z0-9_]+)' : '([a-z0-9_]+)'\)/g)) {
    gefragt.add(a);
    gefragt.add(b);
  }
  assert.ok(gefragt.size > 10);
  for (const schluessel of gefragt) assert.ok(Object.hasOwn(TEXTE.de, schluessel), schluessel);
});

test('no text that the modules show without values has a placeholder', () => {
  // t(key) without values gives the placeholders as they stand, and a text never shows one.
  const quelle = moduleQuellen().map((datei) => readFileSync(datei, 'utf8')).join('\n');
  const ohneWerte = new Set([...quelle.matchAll(/\bt\('([a-z0-9_]+)'\)/g)].map((m) => m[1]));
  assert.ok(ohneWerte.size > 10);
  for (const schluessel of ohneWerte) {
    for (const sprache of ['de', 'en']) {
      assert.doesNotMatch(TEXTE[sprache][schluessel] ?? '', /\{[A-Za-z0-9_]+\}/, `${sprache}.${schluessel}`);
    }
  }
});
