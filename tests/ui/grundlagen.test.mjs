// The small functions every view uses: escaping, icons, text lookup and the language's forms.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { seiteLaden } from './hilfe.mjs';

let seite;
before(async () => { seite = await seiteLaden(); });
after(() => seite.schliessen());

function inSprache(sprache, tun) {
  const vorher = seite.S.sprache;
  seite.S.sprache = sprache;
  try {
    return tun();
  } finally {
    seite.S.sprache = vorher;
  }
}

describe('h and fett', () => {
  test('escaped text shows exactly its characters', () => {
    const h = seite.innen('h');
    const roh = `<img src=x onerror="alert(1)"> 'Tom's' & "Co" &amp;`;
    const probe = seite.document.createElement('div');
    probe.innerHTML = `<p title="${h(roh)}">${h(roh)}</p>`;
    assert.equal(probe.children.length, 1);
    assert.equal(probe.firstChild.childElementCount, 0, 'no element was made of the text');
    assert.equal(probe.firstChild.textContent, roh);
    assert.equal(probe.firstChild.getAttribute('title'), roh);
    assert.equal(h('<a href="x">\'&'), '&lt;a href=&quot;x&quot;&gt;&#39;&amp;');
  });

  test('missing values give the empty text, others become text', () => {
    const h = seite.innen('h');
    assert.equal(h(null), '');
    assert.equal(h(undefined), '');
    assert.equal(h(0), '0');
    assert.equal(h(false), 'false');
    assert.equal(seite.innen('fett')(undefined), '');
  });

  test('fett makes the shortest runs between double asterisks bold, after escaping', () => {
    const fett = seite.innen('fett');
    assert.equal(fett('**Neu** und **<b>alt</b>** bleibt'),
      '<strong>Neu</strong> und <strong>&lt;b&gt;alt&lt;/b&gt;</strong> bleibt');
    assert.equal(fett('nur ** ein Paar'), 'nur ** ein Paar');
    assert.equal(fett('**zwei\nZeilen**'), '<strong>zwei\nZeilen</strong>');
  });
});

describe('sym', () => {
  test('draws the table icon in a 24 x 24 view box, hidden from assistive technology', () => {
    const probe = seite.document.createElement('div');
    probe.innerHTML = seite.innen('sym')('disc', 'sym-klein');
    const svg = probe.firstChild;
    assert.equal(svg.getAttribute('class'), 'sym sym-klein');
    assert.equal(svg.getAttribute('viewBox'), '0 0 24 24');
    assert.equal(svg.getAttribute('aria-hidden'), 'true');
    assert.ok(svg.querySelectorAll('path').length > 0);
  });

  test('a name missing from the table gives an empty icon of the normal class', () => {
    const sym = seite.innen('sym');
    assert.equal(sym('gibt-es-nicht'), '<svg class="sym" viewBox="0 0 24 24" aria-hidden="true"></svg>');
    assert.equal(sym('constructor'), '<svg class="sym" viewBox="0 0 24 24" aria-hidden="true"></svg>');
  });
});

describe('t', () => {
  test('looks up the current language, then German, then gives the key', () => {
    const t = seite.innen('t');
    const TEXTE = seite.innen('TEXTE');
    TEXTE.de.nur_deutsch_probe = 'Nur deutsch';
    try {
      assert.equal(inSprache('en', () => t('bibliothek')), 'Library');
      assert.equal(inSprache('de', () => t('bibliothek')), 'Bibliothek');
      assert.equal(inSprache('en', () => t('nur_deutsch_probe')), 'Nur deutsch');
      assert.equal(inSprache('en', () => t('gibt_es_nicht')), 'gibt_es_nicht');
      assert.equal(inSprache('fr', () => t('bibliothek')), 'Bibliothek');
      assert.equal(t('toString'), 'toString');
    } finally {
      delete TEXTE.de.nur_deutsch_probe;
    }
  });

  test('placeholders: kept without values, filled with them, emptied when missing', () => {
    const t = seite.innen('t');
    const TEXTE = seite.innen('TEXTE');
    TEXTE.de.probe_platz = '{a}|{b}|{c}|{d}|{a}';
    try {
      assert.equal(t('ein_version'), 'Version {v}');
      assert.equal(t('ein_version', { v: '0.2.16' }), 'Version 0.2.16');
      assert.equal(t('probe_platz', { a: 0, b: null, d: '' }), '0||||0');
      assert.equal(t('probe_platz', {}), '||||');
    } finally {
      delete TEXTE.de.probe_platz;
    }
  });

  test('values are inserted literally, never as patterns or markup', () => {
    const t = seite.innen('t');
    assert.equal(t('ein_version', { v: "$& $1 $' <b>&amp;" }), "Version $& $1 $' <b>&amp;");
  });
});

describe('zwei', () => {
  test('picks the language, falls back to German and passes plain values', () => {
    const zwei = seite.innen('zwei');
    assert.equal(inSprache('en', () => zwei({ de: 'Karte', en: 'Map' })), 'Map');
    assert.equal(inSprache('en', () => zwei({ de: 'Karte', en: null })), 'Karte');
    assert.equal(inSprache('de', () => zwei({ de: 'Karte', en: 'Map' })), 'Karte');
    assert.equal(zwei('schlicht'), 'schlicht');
    for (const leer of [undefined, null, false, 0, '', {}, { de: null }]) {
      assert.equal(zwei(leer), '', JSON.stringify(leer));
    }
  });
});

describe('zahl, groesse and datum in both languages', () => {
  const FAELLE = [
    // [function, argument(s), German, English]
    ['zahl', [1234567.891, 2], '1.234.567,89', '1,234,567.89'],
    ['zahl', [0.5, 0], '1', '1'],
    ['zahl', [3, 1], '3,0', '3.0'],
    ['groesse', [1572864], '1,5 MB', '1.5 MB'],
    ['groesse', [2147483648], '2,0 GB', '2.0 GB'],
    ['groesse', [0], '1 KB', '1 KB'],
    ['groesse', [1], '1 KB', '1 KB'],
    ['groesse', [1536], '2 KB', '2 KB'],
    ['groesse', [1048575], '1.024 KB', '1,024 KB'],
    ['groesse', [104857599], '100,0 MB', '100.0 MB'],
    ['groesse', [104857600], '100 MB', '100 MB'],
    ['groesse', [1073741823], '1.024 MB', '1,024 MB'],
    ['groesse', [5 * 1073741824], '5,0 GB', '5.0 GB'],
    ['groesse', [null], '', ''],
    ['groesse', [undefined], '', ''],
    // 13 June 2024, 12:00 UTC: the same day in every time zone from UTC-11 to UTC+11.
    ['datum', [1718280000], '13.06.2024', '13/06/2024'],
    ['datum', [1704110400], '01.01.2024', '01/01/2024'],
    ['datum', [0], '', ''],
    ['datum', [null], '', ''],
  ];
  for (const [name, argumente, deutsch, englisch] of FAELLE) {
    test(`${name}(${argumente.join(', ')})`, () => {
      const funktion = seite.innen(name);
      assert.equal(inSprache('de', () => funktion(...argumente)), deutsch);
      assert.equal(inSprache('en', () => funktion(...argumente)), englisch);
    });
  }
});

test('zeitpunkt: date and time of day, two digits each, a four-digit year', () => {
  const zeitpunkt = seite.innen('zeitpunkt');
  // The hour depends on the time zone; the day is the same from UTC-11 to UTC+11.
  assert.match(inSprache('de', () => zeitpunkt(1718280000)), /^13\.06\.2024, \d\d:00$/);
  assert.match(inSprache('en', () => zeitpunkt(1718280000)), /^13\/06\/2024, \d\d:00$/);
  for (const leer of [0, null, undefined]) assert.equal(zeitpunkt(leer), '');
});

describe('fehlertext', () => {
  test('codes become the tables\' texts; server worded codes keep the server\'s text', () => {
    const fehlertext = seite.innen('fehlertext');
    const t = seite.innen('t');
    const FAELLE = [
      [undefined, t('f_allgemein')],
      [{ code: 'netz', text: 'curl: timeout', wert: null }, t('f_netz')],
      ['netz', t('f_netz')],
      [{ code: 'daten', text: 'line 3', wert: null }, t('f_allgemein')],
      [{ code: 'gibt_es_nicht', text: '', wert: null }, t('f_allgemein')],
      [{ code: 'falsch', text: 'Mail oder Passwort stimmt nicht.', wert: null }, 'Mail oder Passwort stimmt nicht.'],
      [{ code: 'falsch', text: '', wert: null }, t('f_allgemein')],
      [{ code: 'kasse_abgelaufen', text: 'Die Kasse ist abgelaufen.', wert: null }, 'Die Kasse ist abgelaufen.'],
      [{ code: 'toString', text: '', wert: null }, t('f_allgemein')],
    ];
    for (const [fehler, erwartet] of FAELLE) assert.equal(fehlertext(fehler), erwartet, JSON.stringify(fehler));
  });

  test('missing space names both sizes in the language and the folder', () => {
    const fehlertext = seite.innen('fehlertext');
    const platz = { code: 'platz', text: '', wert: { noetig: 5 * 1073741824, frei: 1073741824, ordner: 'D:\\Spiele' } };
    const deutsch = inSprache('de', () => fehlertext(platz));
    const englisch = inSprache('en', () => fehlertext(platz));
    for (const teil of ['5,0 GB', '1,0 GB', 'D:\\Spiele']) assert.ok(deutsch.includes(teil), deutsch);
    for (const teil of ['5.0 GB', '1.0 GB', 'D:\\Spiele']) assert.ok(englisch.includes(teil), englisch);
  });
});
