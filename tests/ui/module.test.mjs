// The shape of the front end's sources: the bundle that the page loads is made from the modules
// as they stand, the shared modules know no view, views know no other view, a view joins by
// being listed, and the `html` template escapes what it is given.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, test } from 'node:test';
import { buendeln } from '../../werkzeuge/seite-buendeln.mjs';
import { OBERFLAECHE, UI } from './hilfe.mjs';

// Module (relative to oberflaeche/) -> the modules it imports, from esbuild's record.
async function importe() {
  const { metafile } = await buendeln();
  const graph = new Map();
  for (const [pfad, eintrag] of Object.entries(metafile.inputs)) {
    const name = relative(OBERFLAECHE, pfad);
    graph.set(name, eintrag.imports.map((i) => relative(OBERFLAECHE, i.path)));
  }
  return graph;
}

function erreichbar(graph, von) {
  const gesehen = new Set();
  const offen = [von];
  while (offen.length) {
    for (const weiter of graph.get(offen.pop()) ?? []) {
      if (!gesehen.has(weiter)) {
        gesehen.add(weiter);
        offen.push(weiter);
      }
    }
  }
  return gesehen;
}

const istAnsicht = (name) => name.startsWith('ansichten/');

describe('the bundle', () => {
  test('ui/app.js is the bundle of the modules as they stand', async () => {
    const { text } = await buendeln();
    assert.ok(readFileSync(join(UI, 'app.js'), 'utf8') === text,
      'ui/app.js is older than the modules: build again');
  });

  test('the renderer, the dialogs, the frame and every other shared module import no view', async () => {
    const graph = await importe();
    for (const modul of ['zeichnen.js', 'dialoge.js', 'rahmen.js']) assert.ok(graph.has(modul), modul);
    const geteilt = [...graph.keys()].filter((m) => !istAnsicht(m) && m !== 'app.js' && m !== 'ansichten.js');
    for (const modul of geteilt) {
      const ansichten = [...erreichbar(graph, modul)].filter(istAnsicht);
      assert.deepEqual(ansichten, [], `${modul} reaches a view`);
    }
  });

  test('a view imports no other view', async () => {
    const graph = await importe();
    for (const [modul, ziele] of graph) {
      if (istAnsicht(modul)) assert.deepEqual(ziele.filter(istAnsicht), [], modul);
    }
  });
});

describe('html', async () => {
  globalThis.SYMBOLE = { x: '<path d="M1 1"/>' };
  globalThis.TEXTE = { de: {}, en: {} };
  const { html, roh, ikon, Markup } = await import('../../oberflaeche/grundlagen.js');

  test('escapes every value that is not markup, in text and in attributes', () => {
    const fremd = '<img src=x onerror="boom()">&\'';
    const teil = html`<p title="${fremd}">${fremd}</p>`;
    assert.ok(teil instanceof Markup);
    assert.equal(String(teil), '<p title="&lt;img src=x onerror=&quot;boom()&quot;&gt;&amp;&#39;">' +
      '&lt;img src=x onerror=&quot;boom()&quot;&gt;&amp;&#39;</p>');
  });

  test('inserts markup as it is: its own output, marked text, icons and lists of them', () => {
    const zeile = (text) => html`<li>${text}</li>`;
    assert.equal(String(html`<ul>${['a<', 'b'].map(zeile)}</ul>`), '<ul><li>a&lt;</li><li>b</li></ul>');
    assert.equal(String(html`${roh('<b>fest</b>')}${ikon('x')}`),
      '<b>fest</b><svg class="sym" viewBox="0 0 24 24" aria-hidden="true"><path d="M1 1"/></svg>');
    assert.equal(String(html`<i>${null}${undefined}${0}${false}</i>`), '<i>0false</i>');
  });

  test('a template over several lines adds no text between its elements', () => {
    const teil = html`<div>
      <span>${'a'} b</span>
    </div>`;
    assert.equal(String(teil), '<div><span>a b</span></div>');
  });
});

describe('joining by being listed', async () => {
  globalThis.SYMBOLE ??= {};
  globalThis.TEXTE ??= { de: {}, en: {} };
  const start = await import('../../oberflaeche/start.js');
  const { A } = await import('../../oberflaeche/anschluesse.js');
  const { tun, formulare } = await import('../../oberflaeche/eingabe.js');
  const { ANSICHTEN } = await import('../../oberflaeche/rahmen.js');
  const { FENSTER_ARTEN } = await import('../../oberflaeche/dialoge.js');
  const { nachZeichnen } = await import('../../oberflaeche/zeichnen.js');

  test('a view brings its drawing, actions, forms, dialog kinds, joins, listeners and after-draw work', () => {
    const laden = () => Promise.resolve();
    const probe = {
      name: 'probe',
      ansichten: { probe: () => 'p' },
      tun: { 'probe-los'() {} },
      formulare: { probe() {} },
      fenster: { hinweis: () => 'h', 'probe-frage': { box: 'normal', koerper: () => 'f' } },
      bietet: { ladeBibliothek: laden },
      hoerer: [{ schritt: start.HOERER_SCHRITTE.bildGeladen, ziel: 'document', typ: 'load', fangen: true }],
      nachZeichnen: { reihen() {} },
    };
    const hoerer = start.zusammensetzen([probe]);
    assert.equal(ANSICHTEN.probe, probe.ansichten.probe);
    assert.equal(tun['probe-los'], probe.tun['probe-los']);
    assert.ok(tun.ansicht, 'the frame\'s own actions stay');
    assert.equal(formulare.probe, probe.formulare.probe);
    assert.equal(FENSTER_ARTEN.hinweis.koerper, probe.fenster.hinweis);
    assert.equal(FENSTER_ARTEN.hinweis.box, 'breit', 'the layer\'s rules of a kind stay');
    assert.equal(FENSTER_ARTEN['probe-frage'].box, 'normal');
    assert.equal(A.ladeBibliothek, laden);
    assert.equal(nachZeichnen.reihen, probe.nachZeichnen.reihen);
    assert.deepEqual(hoerer.map((h) => h.typ),
      ['load', 'click', 'change', 'keydown', 'submit', 'input', 'contextmenu'],
      'listeners in the order of their steps, whoever brings them');
  });

  test('a name that two parts bring, or a join that does not exist, stops the listing', () => {
    const faelle = [
      [{ name: 'a', tun: { zu() {} } }, /action "zu" is already taken/],
      [{ name: 'b', bietet: { gibtEsNicht() {} } }, /"gibtEsNicht" is no join/],
      [{ name: 'c', fenster: { frage: () => '' } }, /dialog "frage" is already taken/],
      [{ name: 'd', fenster: { neu: () => '' } }, /dialog "neu" needs its box/],
      [{ name: 'probe' }, /without a name of its own/],
    ];
    for (const [ansicht, meldung] of faelle) {
      const doppelt = ansicht.name === 'probe' ? [ansicht, ansicht] : [ansicht];
      assert.throws(() => start.zusammensetzen(doppelt), meldung, ansicht.name);
    }
    assert.throws(() => start.zusammensetzen([{ name: 'e', bietet: { supportNeu() {} } },
      { name: 'f', bietet: { supportNeu() {} } }]), /offered by e already/);
  });
});
