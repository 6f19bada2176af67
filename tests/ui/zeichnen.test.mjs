// The reconciling renderer and its motion: what survives a draw, how keyed children match, how
// leaving elements become ghosts, what enters and how, and the draw entry with its cross-fade.
// jsdom has no web animations; the recorder of bewegung.mjs stands in for them.
import assert from 'node:assert/strict';
import { afterEach, describe, mock, test } from 'node:test';
import { startAntwort } from './hilfe.mjs';
import { aufraeumen, ruhigSetzen, seiteMitBewegung } from './bewegung.mjs';

afterEach(aufraeumen);

// A page after its first draw, with a probe region of its own to reconcile into.
async function probeSeite(optionen) {
  const { seite, bewegung } = await seiteMitBewegung(optionen);
  assert.deepEqual(seite.skriptFehler, []);
  const probe = seite.document.createElement('div');
  probe.id = 'probe';
  seite.document.body.appendChild(probe);
  const abgleichen = seite.innen('abgleichen');
  // One draw of the probe, ending with the entrance pass as every draw does.
  const male = (text) => {
    abgleichen(probe, text);
    seite.innen('einblenden')();
  };
  bewegung.leeren();
  return { seite, bewegung, probe, male };
}

const liste = (...schluessel) =>
  '<ul class="liste">' + schluessel.map((s) => `<li data-schluessel="${s}">${s}</li>`).join('') + '</ul>';
const eintraege = (probe) => [...probe.querySelectorAll('li:not(.geht)')];

describe('what survives a draw', () => {
  test('typed text, focus, ticks, choices and scroll stay until the drawn attribute changes', async () => {
    const { seite, probe, male } = await probeSeite();
    const form = ({ kopf = 'A', wert = '', haken = false, wahl = 'b', text = '' } = {}) =>
      `<h2>${kopf}</h2><div class="rolle"><input class="feld" name="mail" value="${wert}">` +
      `<input type="checkbox" class="haken"${haken ? ' checked' : ''}>` +
      `<select class="wahl"><option value="a">a</option><option value="b"${wahl === 'b' ? ' selected' : ''}>b</option></select>` +
      `<textarea class="notiz">${text}</textarea></div>`;
    male(form());
    const feld = probe.querySelector('input.feld');
    const haken = probe.querySelector('.haken');
    const wahl = probe.querySelector('select');
    const notiz = probe.querySelector('textarea');
    const rolle = probe.querySelector('.rolle');
    feld.focus();
    feld.value = 'ada@exa';
    haken.checked = true;
    wahl.value = 'a';
    notiz.value = 'getippt';
    rolle.scrollTop = 40;

    for (const kopf of ['B', 'C', 'D']) male(form({ kopf }));
    assert.equal(probe.querySelector('h2').textContent, 'D');
    assert.equal(probe.querySelector('input.feld'), feld);
    assert.equal(seite.document.activeElement, feld);
    assert.equal(feld.value, 'ada@exa');
    assert.equal(haken.checked, true);
    assert.equal(wahl.value, 'a');
    assert.equal(notiz.value, 'getippt');
    assert.equal(probe.querySelector('.rolle'), rolle);
    assert.equal(rolle.scrollTop, 40);

    // A changed drawn value replaces what the user did; a removed one too.
    male(form({ wert: 'neu', haken: true, wahl: 'a', text: 'leer' }));
    assert.equal(feld.value, 'neu');
    assert.equal(haken.checked, true);
    assert.equal(notiz.value, 'leer');
    haken.checked = false;
    male(form({ wert: 'neu', haken: true, wahl: 'a', text: 'leer', kopf: 'E' }));
    assert.equal(haken.checked, false, 'the same drawn tick leaves the user\'s choice');
    male(form({ wert: '', haken: false, wahl: 'b', text: '' }));
    assert.equal(feld.value, '');
    assert.equal(haken.checked, false);
    assert.equal(wahl.value, 'b');
    assert.equal(notiz.value, '');
    assert.equal(seite.document.activeElement, feld);
  });

  test('a list\'s drawn choice may name an option that arrives in the same draw', async () => {
    const { probe, male } = await probeSeite();
    const wahl = (wert, ...werte) => `<select class="version" value="${wert}">` +
      werte.map((w) => `<option value="${w}">${w}</option>`).join('') + '</select>';
    male(wahl('1', '1'));
    const liste = probe.firstChild;
    male(wahl('2', '1', '2'));
    assert.equal(probe.firstChild, liste);
    assert.equal(liste.value, '2');
  });

  test('the same text twice touches nothing; attributes follow the new text', async () => {
    const { probe, male } = await probeSeite();
    male('<p class="a b" title="x" data-wert="1">t</p>');
    const p = probe.firstChild;
    p.setAttribute('data-fremd', 'von Hand');
    male('<p class="a b" title="x" data-wert="1">t</p>');
    assert.equal(p.getAttribute('data-fremd'), 'von Hand', 'an unchanged text is not reconciled');
    male('<p class="a c" data-wert="2">t</p>');
    assert.equal(probe.firstChild, p);
    assert.equal(p.getAttribute('class'), 'a c');
    assert.equal(p.hasAttribute('title'), false);
    assert.equal(p.hasAttribute('data-fremd'), false);
    assert.equal(p.dataset.wert, '2');
  });
});

describe('matching by identity', () => {
  test('an element inserted or dropped anywhere leaves the others in place', async () => {
    const { probe, male } = await probeSeite();
    male(liste('a', 'b', 'c'));
    const [a, b, c] = eintraege(probe);
    male(liste('a', 'c'));
    assert.deepEqual(eintraege(probe), [a, c]);
    assert.equal(b.isConnected, false, 'a plain element goes at once');
    male(liste('x', 'a', 'n', 'c', 'z'));
    const jetzt = eintraege(probe);
    assert.deepEqual(jetzt.map((e) => e.textContent), ['x', 'a', 'n', 'c', 'z']);
    assert.equal(jetzt[1], a);
    assert.equal(jetzt[3], c);
  });

  test('moving forward keeps the mover; the passed ones are made anew after it', async () => {
    const { probe, male } = await probeSeite();
    male(liste('a', 'b'));
    const [a, b] = eintraege(probe);
    male(liste('b', 'a'));
    const [erst, zweit] = eintraege(probe);
    assert.equal(erst, b);
    assert.notEqual(zweit, a);
    assert.equal(zweit.textContent, 'a');
    assert.equal(a.isConnected, false);
  });

  test('the first class and the key are part of the identity, later classes are not', async () => {
    const { probe, male } = await probeSeite();
    male('<div class="karte gross" data-schluessel="1"></div>');
    const erst = probe.firstChild;
    male('<div class="karte klein" data-schluessel="1"></div>');
    assert.equal(probe.firstChild, erst);
    male('<div class="kasten karte" data-schluessel="1"></div>');
    assert.notEqual(probe.firstChild, erst);
    const zweit = probe.firstChild;
    male('<div class="kasten karte" data-schluessel="2"></div>');
    assert.notEqual(probe.firstChild, zweit);
  });

  test('text nodes match by position only', async () => {
    const { probe, male } = await probeSeite();
    male('eins<!--a-->zwei');
    const [t1, k, t2] = [...probe.childNodes];
    male('drei<!--b-->vier');
    assert.deepEqual([...probe.childNodes], [t1, k, t2]);
    assert.deepEqual([...probe.childNodes].map((n) => n.nodeValue), ['drei', 'b', 'vier']);
  });

  test('parsed nodes are moved into the page, svg included', async () => {
    const { seite, probe, male } = await probeSeite();
    male(seite.innen('sym')('disc') + '<b>x</b>');
    assert.equal(probe.firstChild.namespaceURI, 'http://www.w3.org/2000/svg');
    assert.ok(probe.querySelector('svg path'));
  });
});

describe('leaving elements', () => {
  test('a menu leaves as an inert ghost that nothing can reach, and goes after its time', async () => {
    const { bewegung, probe, male } = await probeSeite();
    mock.timers.enable({ apis: ['setTimeout'] });
    const menue = '<div class="klappe" role="menu" id="m" data-schluessel="k">' +
      '<button data-tun="abmelden" name="n" role="menuitem">x</button></div>';
    male('<p>da</p>' + menue);
    const klappe = probe.querySelector('.klappe');
    bewegung.leeren();
    male('<p>da</p>');
    assert.equal(klappe.isConnected, true);
    assert.ok(klappe.classList.contains('geht'));
    assert.equal(klappe.hasAttribute('inert'), true);
    assert.equal(klappe.getAttribute('aria-hidden'), 'true');
    for (const teil of [klappe, ...klappe.querySelectorAll('*')]) {
      assert.deepEqual([...teil.attributes].map((a) => a.name).filter((n) =>
        n.startsWith('data-') || ['id', 'name', 'role'].includes(n)), []);
    }
    const [lauf] = bewegung.von(klappe);
    assert.equal(lauf.zeit.duration, 150);
    assert.equal(lauf.zeit.easing, 'ease-in');
    assert.equal(lauf.zeit.fill, 'forwards');
    assert.deepEqual(lauf.frames.at(-1), { opacity: 0, transform: 'translateY(-6px) scale(.97)' });

    // The reconciler passes over the ghost: a new paragraph after it is inserted, not matched.
    male('<p>da</p><p>neu</p>');
    assert.deepEqual([...probe.children].map((e) => e.textContent), ['da', 'x', 'neu']);

    // Its animation never ends: the timer takes it 400 ms after the planned end.
    mock.timers.tick(549);
    assert.equal(klappe.isConnected, true);
    mock.timers.tick(1);
    assert.equal(klappe.isConnected, false);
  });

  test('a ghost goes as soon as its animation finishes or is cancelled', async () => {
    const { bewegung, probe, male } = await probeSeite();
    male('<div class="banner">a</div><div class="funde">b</div>');
    const [banner, funde] = probe.children;
    bewegung.leeren();
    male('');
    assert.equal(probe.children.length, 2);
    bewegung.von(banner)[0].finish();
    bewegung.von(funde)[0].cancel();
    assert.equal(probe.children.length, 0);
  });

  test('notices fold away from their measured box to nothing', async () => {
    const { seite, bewegung, probe, male } = await probeSeite();
    male('<div class="angebot" style="padding: 5px 0 7px; margin: 3px 0 4px; border: 2px solid">a</div>');
    const angebot = probe.firstChild;
    angebot.getBoundingClientRect = () => ({ height: 60, width: 100 });
    bewegung.leeren();
    male('');
    const [lauf] = bewegung.von(angebot);
    assert.equal(lauf.zeit.duration, 200);
    assert.equal(lauf.zeit.easing, seite.innen('WEICH'));
    assert.deepEqual(lauf.frames, [
      { height: '60px', paddingTop: '5px', paddingBottom: '7px', marginTop: '3px', marginBottom: '4px',
        borderTopWidth: '2px', borderBottomWidth: '2px', opacity: 1 },
      { height: '0px', paddingTop: '0px', paddingBottom: '0px', marginTop: '0px', marginBottom: '0px',
        borderTopWidth: '0px', borderBottomWidth: '0px', opacity: 0 },
    ]);
    assert.equal(angebot.style.overflow, 'hidden');
  });

  test('a badge fades out inside a tile and vanishes at once elsewhere', async () => {
    const { bewegung, probe, male } = await probeSeite();
    male('<div class="kachel"><span class="marke">neu</span></div><span class="marke">neu</span>');
    const [innen, aussen] = probe.querySelectorAll('.marke');
    bewegung.leeren();
    male('<div class="kachel"></div>');
    assert.equal(aussen.isConnected, false);
    assert.ok(innen.classList.contains('geht'));
    assert.deepEqual(bewegung.von(innen)[0].frames, [{ opacity: 1 }, { opacity: 0 }]);
  });

  test('opening a menu again while its ghost fades shows one menu entering', async () => {
    const { seite, bewegung } = await probeSeite({ start: startAntwort({ angemeldet: true }) });
    seite.klicke('[data-tun="klappe"]');
    seite.klicke('[data-tun="klappe"]');
    assert.equal(seite.$$('.klappe').length, 1, 'the closed menu is fading');
    bewegung.leeren();
    seite.klicke('[data-tun="klappe"]');
    const menues = seite.$$('.klappe');
    assert.equal(menues.length, 1);
    assert.equal(menues[0].classList.contains('geht'), false);
    assert.deepEqual(bewegung.laeufe.map((l) => l.element), [menues[0]]);
    assert.equal(bewegung.laeufe[0].zeit.duration, 160);
  });
});

describe('entering elements', () => {
  test('the first draw after start animates nothing, the next one does', async () => {
    const { seite, bewegung } = await seiteMitBewegung();
    assert.ok(seite.$('#haupt .leerstand'), 'the first draw built the page');
    assert.deepEqual(bewegung.laeufe, []);
    seite.S.offline = true;
    seite.zeichne();
    const zeile = seite.$('#fuss .fuss-text');
    assert.deepEqual(bewegung.laeufe.map((l) => l.element), [zeile]);
    assert.deepEqual(bewegung.laeufe[0].frames, [{ opacity: 0 }, { opacity: 1 }]);
  });

  test('each kind enters as its class says, only the roots of what was inserted', async () => {
    const { seite, bewegung, probe, male } = await probeSeite();
    const WEICH = seite.innen('WEICH');
    male('<div class="leerstand"><div class="karte"><h2>x</h2></div></div>' +
      '<div class="blatt"><p>a</p><p>b</p></div><span>s</span>' +
      '<div class="vorhang"><div class="dialog schublade"></div></div>' +
      '<div style="display: flex"><p class="warnung">in einer Reihe</p></div>' +
      '<p class="warnung" style="display: inline">inline</p>');
    const [leer, blatt, span, vorhang, reihe, inline] = probe.children;
    const zeit = (element) => bewegung.von(element).map((l) => [l.zeit.duration, l.zeit.easing]);
    assert.deepEqual(zeit(leer), [[200, WEICH]]);
    assert.deepEqual(bewegung.von(leer.firstChild)[0].frames,
      [{ transform: 'translateY(10px) scale(.98)' }, { transform: 'none' }]);
    assert.deepEqual(zeit(leer.firstChild), [[240, WEICH]]);
    assert.deepEqual(zeit(leer.querySelector('h2')), [], 'nested elements enter with their root');
    assert.deepEqual(zeit(blatt), []);
    assert.deepEqual([...blatt.children].map(zeit), [[[200, WEICH]], [[200, WEICH]]]);
    assert.deepEqual(zeit(span), [[180, 'ease-out']]);
    assert.deepEqual(zeit(vorhang), [[180, 'ease-out']]);
    assert.deepEqual(bewegung.von(vorhang.firstChild)[0].frames,
      [{ opacity: 0, transform: 'translateX(48px)' }, { opacity: 1, transform: 'none' }]);
    assert.deepEqual(zeit(reihe), [[180, 'ease-out']]);
    assert.deepEqual(zeit(reihe.firstChild), [], 'a box in a row flex container does not unfold');
    assert.deepEqual(zeit(inline), [[180, 'ease-out']]);
  });

  test('a box unfolds to its measured size; with no height it only fades', async () => {
    const { bewegung, probe, male } = await probeSeite();
    male('<p>a</p>');
    const vorher = seiteStubHoehe(probe, 'warnung', 48);
    male('<p>a</p><div class="warnung" style="padding: 12px 14px; margin-top: 6px">w</div>' +
      '<div class="status">leer</div>');
    vorher();
    const [warnung, status] = probe.querySelectorAll('div');
    const [lauf] = bewegung.von(warnung);
    assert.equal(lauf.zeit.duration, 200);
    assert.deepEqual(lauf.frames[1], {
      height: '48px', paddingTop: '12px', paddingBottom: '12px', marginTop: '6px', marginBottom: '0px',
      borderTopWidth: '1px', borderBottomWidth: '1px', opacity: 1,
    });
    assert.equal(lauf.frames[0].height, '0px');
    assert.equal(warnung.style.overflow, 'hidden');
    lauf.finish();
    assert.equal(warnung.style.overflow, '');
    assert.deepEqual(bewegung.von(status).map((l) => l.frames), [[{ opacity: 0 }, { opacity: 1 }]]);
  });

  test('tiles enter one after another, counted across grids and capped at eight', async () => {
    const { bewegung, probe, male } = await probeSeite();
    const kacheln = (n) => '<div class="kacheln">' +
      Array.from({ length: n }, (_, i) => `<div class="kachel" data-schluessel="${i}"></div>`).join('') + '</div>';
    male(kacheln(4) + kacheln(7));
    const verzug = [...probe.querySelectorAll('.kachel')].map((k) => bewegung.von(k)[0].zeit.delay);
    assert.deepEqual(verzug, [0, 25, 50, 75, 100, 125, 150, 175, 200, 200, 200]);
    const [lauf] = bewegung.von(probe.querySelector('.kachel'));
    assert.equal(lauf.zeit.fill, 'backwards');
    assert.deepEqual(lauf.frames[0], { opacity: 0, transform: 'scale(.96)' });
    // A tile added to a grid that stays enters on its own.
    bewegung.leeren();
    male(kacheln(4) + kacheln(8));
    assert.equal(bewegung.laeufe.length, 1);
    assert.equal(bewegung.laeufe[0].element.dataset.schluessel, '7');
    assert.equal(bewegung.laeufe[0].zeit.delay, 0);
  });
});

// Gives elements of one class a height while the draw measures them; returns the undo.
function seiteStubHoehe(probe, klasse, hoehe) {
  const proto = probe.ownerDocument.defaultView.HTMLElement.prototype;
  const alt = proto.getBoundingClientRect;
  proto.getBoundingClientRect = function () {
    return { height: this.classList.contains(klasse) ? hoehe : 0, width: 0 };
  };
  return () => { proto.getBoundingClientRect = alt; };
}

describe('reduced motion', () => {
  test('everything shows and goes at once, and nothing moves', async () => {
    const { seite, bewegung, probe, male } = await probeSeite({ ruhig: true });
    mock.timers.enable({ apis: ['setTimeout'] });
    male('<div class="klappe">m</div><div class="banner">b</div>');
    male('<div class="kacheln"><div class="kachel"></div></div>');
    assert.deepEqual([...probe.children].map((e) => e.className), ['kacheln']);
    const box = probe.firstChild;
    const vorher = { element: box, hoehe: 100 };
    seite.innen('hoeheGlaetten')(vorher, box);
    seite.innen('melde')('weg', 'gut');
    mock.timers.tick(5000);
    assert.equal(seite.$$('#meldungen .meldung').length, 0);
    assert.deepEqual(bewegung.laeufe, []);

    // The setting is read at every use: once it is off, motion is back.
    ruhigSetzen(seite.window, false);
    male('<div class="kacheln"><div class="kachel"></div></div><p>x</p>');
    assert.equal(bewegung.laeufe.length, 1);
  });

  test('language and theme switch without a cross-fade', async () => {
    const { seite } = await probeSeite({ ruhig: true });
    let uebergaenge = 0;
    seite.document.startViewTransition = () => { uebergaenge++; };
    seite.S.sprache = 'en';
    seite.S.dunkel = true;
    seite.zeichne();
    assert.equal(uebergaenge, 0);
    assert.equal(seite.document.documentElement.lang, 'en');
    assert.equal(seite.document.documentElement.classList.contains('farbwechsel'), false);
  });
});

describe('height smoothing', () => {
  test('a change of 3 px glides over 200 ms, one of 2 px does not', async () => {
    const { seite, bewegung, probe, male } = await probeSeite();
    male('<div class="blatt"></div>');
    const box = probe.firstChild;
    const glaetten = seite.innen('hoeheGlaetten');
    box.getBoundingClientRect = () => ({ height: 102 });
    glaetten({ element: box, hoehe: 100 }, box);
    assert.deepEqual(bewegung.von(box), []);
    box.getBoundingClientRect = () => ({ height: 97 });
    glaetten({ element: box, hoehe: 100 }, box);
    const [lauf] = bewegung.von(box);
    assert.deepEqual(lauf.frames, [{ height: '100px' }, { height: '97px' }]);
    assert.equal(lauf.zeit.duration, 200);
    assert.equal(box.style.overflow, 'hidden');
    lauf.finish();
    assert.equal(box.style.overflow, '', 'afterwards the box takes its natural height');
    glaetten(undefined, box);
    box.remove();
    glaetten({ element: box, hoehe: 10 }, box);
    assert.equal(bewegung.von(box).length, 1);
  });
});

describe('tile flow', () => {
  // A grid in the centre whose tiles stand where `orte` says.
  function gitter(seite, orte) {
    const haupt = seite.$('#haupt');
    const raster = seite.document.createElement('div');
    raster.className = 'kacheln';
    for (const [i, ort] of orte.entries()) {
      const kachel = seite.document.createElement('div');
      kachel.className = 'kachel';
      kachel.dataset.schluessel = String(i);
      kachel.ort = ort;
      Object.defineProperty(kachel, 'offsetLeft', { get() { return this.ort[0]; } });
      Object.defineProperty(kachel, 'offsetTop', { get() { return this.ort[1]; } });
      raster.appendChild(kachel);
    }
    haupt.appendChild(raster);
    return [...raster.children];
  }

  test('moved tiles glide from their old place; a running move adds its offset', async () => {
    const { seite, bewegung } = await probeSeite();
    const fliessen = seite.innen('kachelnFliessen');
    const [a, b] = gitter(seite, [[0, 0], [200, 0]]);
    fliessen();
    assert.deepEqual(bewegung.laeufe, [], 'the first sight only notes the places');
    a.ort = [0, 300];
    fliessen();
    assert.deepEqual(bewegung.von(b), []);
    const [lauf] = bewegung.von(a);
    assert.deepEqual(lauf.frames, [{ transform: 'translate(0px, -300px)' }, { transform: 'none' }]);
    assert.equal(lauf.zeit.duration, 260);

    // Moved again mid-glide: the glide so far counts, the old one stops.
    const computed = seite.window.getComputedStyle;
    seite.window.getComputedStyle = (element) =>
      (element === a ? { transform: 'matrix(1, 0, 0, 1, 10, -120)' } : computed(element));
    a.ort = [200, 300];
    fliessen();
    seite.window.getComputedStyle = computed;
    assert.equal(lauf.playState, 'idle');
    assert.deepEqual(bewegung.von(a)[1].frames[0], { transform: 'translate(-190px, -120px)' });

    // When the transform cannot be read, the tile glides from its old place.
    seite.window.getComputedStyle = (element) =>
      (element === a ? { transform: 'rotate(1deg)' } : computed(element));
    a.ort = [0, 0];
    fliessen();
    seite.window.getComputedStyle = computed;
    assert.deepEqual(bewegung.von(a)[2].frames[0], { transform: 'translate(200px, 300px)' });
  });

  test('the grids of the centre are observed, and a change of size flows the tiles again', async () => {
    const { seite, bewegung } = await probeSeite();
    const beobachter = [];
    seite.window.ResizeObserver = class {
      constructor(rueckruf) { this.rueckruf = rueckruf; this.ziele = []; beobachter.push(this); }
      observe(ziel) { this.ziele.push(ziel); }
      disconnect() { this.ziele = []; }
    };
    let reihen = 0;
    seite.innen('nachZeichnen').reihen = () => { reihen++; };
    const [kachel] = gitter(seite, [[0, 0]]);
    seite.innen('kachelnFliessen')();
    assert.equal(beobachter.length, 1);
    assert.deepEqual(beobachter[0].ziele, [kachel.parentElement]);
    kachel.ort = [50, 0];
    beobachter[0].rueckruf([]);
    assert.equal(bewegung.von(kachel).length, 1);
    assert.equal(reihen, 1);
    kachel.parentElement.remove();
    seite.innen('kachelnFliessen')();
    assert.deepEqual(beobachter[0].ziele, []);
  });
});

describe('refresh icon', () => {
  test('turns while loading and stops upright after the turn in progress', async () => {
    const { seite, bewegung } = await probeSeite();
    const drehen = seite.innen('neuLadenDrehen');
    const knopf = (dreht) => `<button class="neu-laden${dreht ? ' dreht' : ''}" data-tun="neu">` +
      seite.innen('sym')('refresh') + '</button>';
    const haupt = seite.$('#haupt');
    seite.innen('abgleichen')(haupt, knopf(true));
    drehen();
    const symbol = haupt.querySelector('svg');
    const [lauf] = bewegung.von(symbol);
    assert.deepEqual(lauf.frames, [{ transform: 'rotate(0deg)' }, { transform: 'rotate(360deg)' }]);
    assert.deepEqual([lauf.zeit.duration, lauf.zeit.easing, lauf.zeit.iterations], [900, 'linear', Infinity]);
    drehen();
    assert.equal(bewegung.von(symbol).length, 1, 'a running spin is kept');

    seite.innen('abgleichen')(haupt, knopf(false));
    lauf.currentTime = 2000;
    drehen();
    assert.equal(lauf.zeit.iterations, 3);
    seite.innen('abgleichen')(haupt, knopf(true));
    drehen();
    assert.equal(lauf.zeit.iterations, Infinity, 'a spin winding down turns on');
    assert.equal(bewegung.von(symbol).length, 1);
    lauf.finish();
    drehen();
    assert.equal(bewegung.von(symbol).length, 2, 'a finished spin starts anew');
  });
});

describe('the draw entry', () => {
  test('a language change cross-fades once, with the newest state and without ghosts', async () => {
    const { seite, bewegung } = await probeSeite({ start: startAntwort({ angemeldet: true }) });
    mock.timers.enable({ apis: ['setTimeout'] });
    const schritte = [];
    seite.document.startViewTransition = (schritt) => { schritte.push(schritt); };
    seite.klicke('[data-tun="klappe"]');
    bewegung.leeren();
    seite.S.sprache = 'en';
    seite.zeichne();
    assert.equal(schritte.length, 1);
    assert.equal(seite.document.documentElement.lang, 'de', 'nothing is drawn before the step');
    seite.S.klappe = false;
    seite.S.dunkel = true;
    seite.zeichne();
    assert.equal(schritte.length, 1, 'draws fold into the pending cross-fade');
    schritte[0]();
    assert.equal(seite.document.documentElement.lang, 'en');
    assert.equal(seite.document.documentElement.getAttribute('data-rahmen'), 'dunkel');
    assert.equal(seite.$('.klappe'), null, 'the menu went at once inside the cross-fade');
    assert.deepEqual(bewegung.laeufe, []);
    assert.equal(seite.innen('still'), false);
    // The timer finds the step done.
    seite.S.fenster = null;
    mock.timers.tick(400);
    assert.equal(seite.innen('ueberblendung'), false);
    assert.equal(seite.$('.kopf .knopf span').textContent, 'My account');
  });

  test('a cross-fade that never calls back draws after 400 ms; one that cannot start draws at once', async () => {
    const { seite } = await probeSeite();
    mock.timers.enable({ apis: ['setTimeout'] });
    seite.document.startViewTransition = () => {};
    seite.S.sprache = 'en';
    seite.zeichne();
    mock.timers.tick(399);
    assert.equal(seite.document.documentElement.lang, 'de');
    mock.timers.tick(1);
    assert.equal(seite.document.documentElement.lang, 'en');

    seite.document.startViewTransition = () => { throw new Error('no'); };
    seite.S.sprache = 'de';
    seite.zeichne();
    assert.equal(seite.document.documentElement.lang, 'de');
    assert.equal(seite.innen('ueberblendung'), false);
  });

  test('without view transitions a theme change eases the colours for 320 ms', async () => {
    const { seite } = await probeSeite();
    mock.timers.enable({ apis: ['setTimeout'] });
    const wurzel = seite.document.documentElement;
    seite.S.dunkel = true;
    seite.zeichne();
    assert.equal(wurzel.getAttribute('data-rahmen'), 'dunkel');
    assert.ok(wurzel.classList.contains('farbwechsel'));
    mock.timers.tick(300);
    seite.S.dunkel = false;
    seite.zeichne();
    mock.timers.tick(300);
    assert.ok(wurzel.classList.contains('farbwechsel'), 'a new change restarts the fade');
    mock.timers.tick(20);
    assert.equal(wurzel.classList.contains('farbwechsel'), false);

    seite.S.sprache = 'en';
    seite.zeichne();
    assert.equal(wurzel.lang, 'en');
    assert.equal(wurzel.classList.contains('farbwechsel'), false, 'a language change alone draws at once');
  });

  test('with the window hidden a theme change uses the colour fade', async () => {
    const { seite } = await probeSeite();
    let uebergaenge = 0;
    seite.document.startViewTransition = () => { uebergaenge++; };
    Object.defineProperty(seite.document, 'visibilityState', { value: 'hidden', configurable: true });
    seite.S.dunkel = true;
    seite.zeichne();
    assert.equal(uebergaenge, 0);
    assert.ok(seite.document.documentElement.classList.contains('farbwechsel'));
  });

  test('the views\' work after a draw runs in its place', async () => {
    const { seite } = await probeSeite();
    const folge = [];
    const haken = seite.innen('nachZeichnen');
    for (const name of Object.keys(haken)) haken[name] = () => folge.push(name);
    seite.zeichne();
    assert.deepEqual(folge, ['adminWeb', 'reihen', 'stufen', 'held']);
  });
});
