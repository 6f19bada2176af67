// The dialog layer (boxes, close rules, first focus, the question) and the messages with the
// standard error handler, through the real page. The kinds of later features get a small body
// here the way their sections put theirs in.
import assert from 'node:assert/strict';
import { afterEach, describe, mock, test } from 'node:test';
import { ruhe, startAntwort } from './hilfe.mjs';
import { aufraeumen, ruhigSetzen, seiteMitBewegung } from './bewegung.mjs';

afterEach(aufraeumen);

async function dialogSeite(optionen) {
  const { seite, bewegung } = await seiteMitBewegung(optionen);
  assert.deepEqual(seite.skriptFehler, []);
  const arten = seite.innen('FENSTER_ARTEN');
  // A body like the features draw: close button, a field or a dark button, the message lines.
  const koerper = (f, { zu, zeilen }) =>
    (f.ohneZu ? '' : zu) + `<h2>${f.art}</h2>` + (f.feld ? '<input class="feld" name="mail">' : '') +
    (f.passwort ? '<input class="feld" type="password" name="passwort">' : '') +
    (f.orange ? '<button class="knopf knopf-orange" data-tun="korb-kasse">k</button>' : '') +
    zeilen + '<div class="knoepfe"><button class="knopf" data-tun="zu">z</button>' +
    (f.dunkel ? '<button class="knopf knopf-dunkel" data-tun="weiter">w</button>' : '') + '</div>';
  for (const [name, art] of Object.entries(arten)) if (name !== 'frage') art.koerper = koerper;
  const oeffne = (f) => {
    seite.S.fenster = f;
    seite.zeichne();
  };
  const box = () => seite.$('#fenster > .vorhang:not(.geht) > .dialog');
  return { seite, bewegung, oeffne, box };
}

function taste(seite, key) {
  const ereignis = new seite.window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  seite.document.activeElement.dispatchEvent(ereignis);
}

function randKlick(seite) {
  seite.klicke('#fenster > .vorhang:not(.geht)');
}

describe('close rules', () => {
  // Kind, state, closes by backdrop, closes by Escape.
  const REGELN = [
    ['anmelden', {}, true, true],
    ['anmelden', { browser: 'steam' }, false, false],
    ['hinweis', {}, true, true],
    ['frage', { titel: 'T', text: 'x', ja: 'Ja' }, true, true],
    ['update', {}, true, true],
    ['update', { phase: 'laedt' }, false, false],
    ['oo-frage', {}, true, true],
    ['oo-upd-frage', {}, true, true],
    ['korb', {}, true, true],
    ['zahlung', {}, false, false],
    ['bild', {}, true, true],
    ['beta-bild', {}, true, true],
    ['suche', {}, false, false],
    ['suche', { ergebnis: [] }, true, true],
    ['direkt', {}, true, true],
    ['direkt-rueck', {}, true, true],
    ['pruefen', {}, false, false],
    ['pruefen', { ergebnis: { fehlt: 0 } }, false, true],
  ];

  test('each kind closes by backdrop and Escape exactly as its state allows', async () => {
    const { seite, oeffne } = await dialogSeite();
    for (const [art, zustand, rand, esc] of REGELN) {
      const name = `${art} ${JSON.stringify(zustand)}`;
      oeffne({ art, ...zustand });
      randKlick(seite);
      assert.equal(seite.S.fenster === null, rand, `${name}: backdrop`);
      oeffne({ art, ...zustand });
      taste(seite, 'Escape');
      assert.equal(seite.S.fenster === null, esc, `${name}: Escape`);
      oeffne({ art, ...zustand });
      seite.klicke('#fenster .vorhang:not(.geht) .knoepfe [data-tun="zu"]');
      assert.equal(seite.S.fenster, null, `${name}: button`);
    }
  });

  test('a click inside the box or on a leaving backdrop closes nothing', async () => {
    const { seite, oeffne } = await dialogSeite();
    oeffne({ art: 'hinweis' });
    seite.klicke('#fenster .dialog h2');
    assert.equal(seite.S.fenster.art, 'hinweis');
    oeffne({ art: 'bild' });
    const alt = seite.$('#fenster > .vorhang');
    oeffne(null);
    assert.ok(alt.classList.contains('geht'));
    assert.equal(alt.hasAttribute('data-vorhang'), false);
    oeffne({ art: 'pruefen' });
    alt.dispatchEvent(new seite.window.MouseEvent('click', { bubbles: true }));
    assert.equal(seite.S.fenster.art, 'pruefen');
  });

  test('Escape and the backdrop close a menu where the dialog stays, and only the dialog otherwise', async () => {
    const { seite, oeffne } = await dialogSeite({ start: startAntwort({ angemeldet: true }) });
    seite.S.klappe = true;
    oeffne({ art: 'hinweis' });
    taste(seite, 'Escape');
    assert.equal(seite.S.fenster, null);
    assert.equal(seite.S.klappe, true, 'Escape closed only the dialog');

    oeffne({ art: 'zahlung' });
    taste(seite, 'Escape');
    assert.equal(seite.S.fenster.art, 'zahlung');
    assert.equal(seite.S.klappe, false, 'during a payment Escape closes the menu');
    seite.S.klappe = true;
    seite.zeichne();
    randKlick(seite);
    assert.equal(seite.S.fenster.art, 'zahlung');
    assert.equal(seite.S.klappe, false, 'and so does a click on the backdrop');
  });

  test('closing returns to the dialog named in zurueck, which keeps its focus', async () => {
    const { seite, oeffne, box } = await dialogSeite();
    const suche = { art: 'suche', ergebnis: [1], dunkel: true };
    oeffne(suche);
    assert.equal(seite.document.activeElement.dataset.tun, 'weiter');
    seite.innen('frage')({ titel: 'Übernehmen?', text: 'x', ja: 'Ja', zurueck: suche });
    const boxVorher = box();
    assert.equal(seite.document.activeElement.dataset.tun, 'frage-ja');
    const fokus = seite.$('#fenster .knoepfe [data-tun="zu"]');
    fokus.focus();
    seite.klicke('#fenster .knoepfe [data-tun="zu"]');
    assert.equal(seite.S.fenster, suche);
    assert.equal(box(), boxVorher, 'the box stays and only its content changes');
    assert.ok(box().classList.contains('breit'));
    assert.notEqual(seite.document.activeElement.dataset.tun, 'weiter', 'the search result takes no focus');
  });
});

describe('boxes and first focus', () => {
  test('each kind gets its box; the drawer stands at the right with its label', async () => {
    const { seite, oeffne, box } = await dialogSeite();
    const BOXEN = [
      ['hinweis', {}, 'dialog breit'], ['frage', {}, 'dialog'], ['bild', {}, 'dialog breit bild'],
      ['beta-bild', {}, 'dialog breit bild'], ['direkt', {}, 'dialog breit direkt'],
      ['suche', {}, 'dialog'], ['suche', { ergebnis: [] }, 'dialog breit'], ['pruefen', {}, 'dialog'],
      ['korb', {}, 'dialog schublade'], ['anmelden', {}, 'dialog'], ['update', {}, 'dialog breit'],
    ];
    for (const [art, zustand, klassen] of BOXEN) {
      oeffne({ art, ...zustand });
      assert.equal(box().className, klassen, art);
      assert.equal(box().getAttribute('role'), 'dialog');
      assert.equal(box().getAttribute('aria-modal'), 'true');
      const vorhang = box().parentElement;
      assert.equal(vorhang.className, art === 'korb' ? 'vorhang rechts' : 'vorhang', art);
      assert.equal(vorhang.hasAttribute('data-vorhang'), true);
      assert.equal(box().getAttribute('aria-label'), art === 'korb' ? 'Warenkorb' : null);
    }
    const zu = box().querySelector('.zu');
    assert.equal(zu.getAttribute('aria-label'), 'Schließen');
    assert.equal(zu.dataset.tun, 'zu');
  });

  test('the first focus follows the kind and is given once per dialog object', async () => {
    const { seite, oeffne } = await dialogSeite();
    const aktiv = () => seite.document.activeElement;
    const FOKUS = [
      [{ art: 'hinweis', feld: true, dunkel: true }, (e) => e.name === 'mail'],
      [{ art: 'hinweis', dunkel: true }, (e) => e.dataset.tun === 'weiter'],
      [{ art: 'anmelden', feld: true, passwort: true }, (e) => e.name === 'mail'],
      [{ art: 'anmelden', feld: true, passwort: true, mail: 'a@b' }, (e) => e.name === 'passwort'],
      [{ art: 'korb', orange: true, dunkel: true }, (e) => e.dataset.tun === 'korb-kasse'],
      [{ art: 'korb', dunkel: true }, (e) => e.classList.contains('zu')],
    ];
    for (const [f, passt] of FOKUS) {
      seite.document.body.focus();
      oeffne(f);
      assert.ok(passt(aktiv()), JSON.stringify(f));
      assert.equal(f.gezeichnet, true);
    }

    const f = { art: 'hinweis', feld: true, dunkel: true };
    oeffne(f);
    seite.$('#fenster [data-tun="weiter"]').focus();
    f.fehler = 'falsch';
    seite.zeichne();
    assert.equal(aktiv().dataset.tun, 'weiter', 're-drawing does not move the focus');
    oeffne({ ...f, gezeichnet: false });
    assert.equal(aktiv().name, 'mail', 'a new dialog object takes the focus again');
    seite.$('#fenster [data-tun="weiter"]').focus();
    oeffne({ art: 'hinweis', feld: true, gezeichnet: true });
    assert.equal(aktiv().dataset.tun, undefined, 'a dialog marked drawn takes no focus');
  });

  test('error and success lines carry their roles and are escaped', async () => {
    const { seite, oeffne } = await dialogSeite();
    oeffne({ art: 'anmelden', fehler: '<b>nein</b>', gut: 'ja & gut' });
    const fehler = seite.$('#fenster p.fehler');
    assert.equal(fehler.getAttribute('role'), 'alert');
    assert.equal(fehler.textContent, '<b>nein</b>');
    assert.equal(seite.$('#fenster p.gut').getAttribute('role'), 'status');
    assert.equal(seite.$('#fenster p.gut').textContent, 'ja & gut');
  });

  test('a kind whose feature has not put in its body shows nothing', async () => {
    const { seite } = await dialogSeite();
    seite.innen('FENSTER_ARTEN').direkt.koerper = undefined;
    seite.S.fenster = { art: 'direkt' };
    seite.zeichne();
    seite.S.fenster = { art: 'gibt-es-nicht' };
    seite.zeichne();
    assert.equal(seite.$('#fenster').childElementCount, 0);
    taste(seite, 'Escape');
    assert.equal(seite.S.fenster, null);
  });
});

describe('focus and the frame behind', () => {
  function tab(seite, shift = false) {
    const ereignis = new seite.window.KeyboardEvent('keydown', { key: 'Tab', shiftKey: shift, bubbles: true, cancelable: true });
    seite.document.activeElement.dispatchEvent(ereignis);
    return ereignis;
  }

  test('Tab and Shift+Tab cycle inside the dialog and never reach the frame', async () => {
    const { seite, oeffne, box } = await dialogSeite();
    oeffne({ art: 'hinweis', feld: true, dunkel: true });
    const ziele = [...box().querySelectorAll('button, input')];
    assert.deepEqual(ziele.map((z) => z.dataset.tun || z.name), ['zu', 'mail', 'zu', 'weiter']);
    assert.equal(seite.document.activeElement.name, 'mail');
    const folge = [];
    for (let i = 0; i < 5; i++) {
      assert.equal(tab(seite).defaultPrevented, true);
      folge.push(ziele.indexOf(seite.document.activeElement));
    }
    assert.deepEqual(folge, [2, 3, 0, 1, 2]);
    tab(seite, true);
    tab(seite, true);
    tab(seite, true);
    assert.equal(seite.document.activeElement, ziele[3], 'Shift+Tab wraps from the first to the last');
    assert.equal(seite.$('#app').hasAttribute('inert'), true, 'the frame takes no focus and no input');

    // A focus that got outside comes back in at the first element.
    seite.$('#kopf [data-tun="sprache"]').focus();
    tab(seite);
    assert.equal(seite.document.activeElement, ziele[0]);
  });

  test('closing gives the focus back to where it was, and the frame takes input again', async () => {
    const { seite, oeffne } = await dialogSeite();
    const knopf = seite.$('#kopf [data-tun="anmelden"]');
    knopf.focus();
    oeffne({ art: 'hinweis', feld: true });
    assert.notEqual(seite.document.activeElement, knopf);
    oeffne({ art: 'frage', titel: 'T', text: 'x', ja: 'Ja' });
    taste(seite, 'Escape');
    assert.equal(seite.S.fenster, null);
    assert.equal(seite.document.activeElement, knopf, 'back to the button that opened the first dialog');
    assert.equal(seite.$('#app').hasAttribute('inert'), false);
    // Tab with no dialog is the browser's own.
    assert.equal(tab(seite).defaultPrevented, false);
  });

  test('a box without anything to focus keeps the focus on itself', async () => {
    const { seite, box } = await dialogSeite();
    seite.innen('FENSTER_ARTEN').hinweis.koerper = () => '<p>nur Text</p>';
    seite.S.fenster = { art: 'hinweis' };
    seite.zeichne();
    assert.equal(seite.document.activeElement, box());
    tab(seite);
    assert.equal(seite.document.activeElement, box());
  });
});

describe('the backdrop while the box arrives', () => {
  // jsdom lays nothing out: the open box is given a place on the screen.
  function boxStehtBei(seite, rechteck) {
    const echt = seite.window.Element.prototype.getBoundingClientRect;
    seite.window.Element.prototype.getBoundingClientRect = function () {
      if (this.classList.contains('dialog')) {
        return { ...rechteck, right: rechteck.left + rechteck.width, bottom: rechteck.top + rechteck.height };
      }
      return echt.call(this);
    };
  }

  function randKlickBei(seite, x, y) {
    seite.$('#fenster > .vorhang:not(.geht)').dispatchEvent(new seite.window.MouseEvent('click',
      { bubbles: true, cancelable: true, clientX: x, clientY: y }));
  }

  test('a click where the growing box is about to be keeps the dialog; elsewhere, or later, it closes', async () => {
    const { seite, oeffne } = await dialogSeite();
    let jetzt = 1_000_000;
    seite.window.Date.now = () => jetzt;
    boxStehtBei(seite, { left: 400, top: 200, width: 480, height: 400 });
    oeffne({ art: 'hinweis', feld: true });
    randKlickBei(seite, 600, 580);
    assert.equal(seite.S.fenster.art, 'hinweis', 'a button arriving at the bottom of the box');

    // A new body lets the box grow again.
    jetzt += 300;
    oeffne({ art: 'hinweis', dunkel: true });
    jetzt += 250;
    randKlickBei(seite, 420, 210);
    assert.equal(seite.S.fenster.art, 'hinweis');
    randKlickBei(seite, 100, 100);
    assert.equal(seite.S.fenster, null, 'outside where the box is or will be, the backdrop closes');

    oeffne({ art: 'hinweis' });
    jetzt += 261;
    randKlickBei(seite, 600, 580);
    assert.equal(seite.S.fenster, null, 'once the box stands, a click on the backdrop is one');
  });

  test('under reduced motion the box stands at once', async () => {
    const { seite, oeffne } = await dialogSeite({ ruhig: true });
    boxStehtBei(seite, { left: 400, top: 200, width: 480, height: 400 });
    oeffne({ art: 'hinweis' });
    randKlickBei(seite, 600, 580);
    assert.equal(seite.S.fenster, null);
  });
});

describe('motion of the layer', () => {
  test('opening fades the backdrop in and raises the box; closing lets both go as a ghost', async () => {
    const { seite, bewegung, oeffne, box } = await dialogSeite();
    mock.timers.enable({ apis: ['setTimeout'] });
    oeffne({ art: 'hinweis' });
    const vorhang = seite.$('#fenster > .vorhang');
    const dialog = box();
    assert.deepEqual(bewegung.von(vorhang).map((l) => [l.zeit.duration, l.zeit.easing]), [[180, 'ease-out']]);
    assert.deepEqual(bewegung.von(dialog)[0].frames,
      [{ opacity: 0, transform: 'translateY(12px) scale(.97)' }, { opacity: 1, transform: 'none' }]);
    assert.equal(bewegung.von(dialog)[0].zeit.duration, 220);

    bewegung.leeren();
    seite.klicke('#fenster .knoepfe [data-tun="zu"]');
    assert.ok(vorhang.classList.contains('geht'));
    assert.deepEqual(bewegung.von(vorhang).map((l) => [l.zeit.duration, l.zeit.easing]), [[170, 'ease-in']]);
    assert.deepEqual(bewegung.von(dialog)[0].frames,
      [{ transform: 'none' }, { transform: 'translateY(8px) scale(.98)' }]);
    bewegung.von(vorhang)[0].finish();
    assert.equal(seite.$('#fenster').childElementCount, 0);

    // A drawer slides to the right; a new dialog replaces a leaving backdrop at once.
    oeffne({ art: 'korb' });
    const schublade = box();
    assert.deepEqual(bewegung.von(schublade).at(-1).frames[0], { opacity: 0, transform: 'translateX(48px)' });
    oeffne(null);
    assert.deepEqual(bewegung.von(schublade).at(-1).frames.at(-1), { transform: 'translateX(48px)' });
    oeffne({ art: 'bild' });
    assert.deepEqual(seite.$$('#fenster > .vorhang').length, 1);
  });

  test('a dialog that replaces another keeps backdrop and box and glides to its new height', async () => {
    const { seite, bewegung, oeffne, box } = await dialogSeite();
    const proto = seite.window.HTMLElement.prototype;
    proto.getBoundingClientRect = function () {
      return { height: this.classList.contains('dialog') ? this.querySelectorAll('*').length * 10 : 0 };
    };
    oeffne({ art: 'hinweis' });
    const vorhang = seite.$('#fenster > .vorhang');
    const dialog = box();
    const hoeheVorher = dialog.getBoundingClientRect().height;
    bewegung.leeren();
    oeffne({ art: 'anmelden', feld: true, passwort: true, dunkel: true });
    assert.equal(seite.$('#fenster > .vorhang'), vorhang);
    assert.equal(box(), dialog);
    assert.equal(bewegung.von(vorhang).length, 0, 'the backdrop does not enter again');
    const [glaetten] = bewegung.von(dialog);
    assert.deepEqual(glaetten.frames,
      [{ height: `${hoeheVorher}px` }, { height: `${dialog.getBoundingClientRect().height}px` }]);
  });
});

describe('the question', () => {
  const FRAGE = {
    titel: 'Deinstallieren?', text: '<Karte> & "Bus"', ja: 'Entfernen',
    mehr: [{ text: 'eins' }, { text: 'Vorsicht', warnung: true }],
  };

  test('a dark question draws its parts escaped and focuses its confirm button', async () => {
    const { seite, box } = await dialogSeite();
    seite.innen('frage')(FRAGE);
    const dialog = box();
    assert.equal(dialog.querySelector('h2').textContent, 'Deinstallieren?');
    assert.deepEqual([...dialog.querySelectorAll(':scope > p')].map((p) => [p.textContent, p.className]),
      [['<Karte> & "Bus"', ''], ['eins', ''], ['Vorsicht', 'warnung']]);
    const knoepfe = [...dialog.querySelectorAll('.knoepfe button')];
    assert.deepEqual(knoepfe.map((k) => [k.className, k.dataset.tun, k.textContent]), [
      ['knopf', 'zu', 'Abbrechen'], ['knopf knopf-dunkel', 'frage-ja', 'Entfernen'],
    ]);
    assert.equal(dialog.firstElementChild.className, 'zu');
    assert.equal(seite.document.activeElement, knoepfe[1]);
  });

  test('a red question focuses no button, so Enter confirms nothing, but keeps the focus in the box', async () => {
    const { seite, box } = await dialogSeite();
    seite.innen('frage')({ ...FRAGE, rot: true });
    assert.equal(box().querySelector('[data-tun="frage-ja"]').className, 'knopf knopf-rot');
    assert.equal(seite.document.activeElement, box(), 'the box itself holds the focus');
  });

  test('confirming closes first, then runs dann, and never returns to zurueck', async () => {
    const { seite } = await dialogSeite();
    const folge = [];
    seite.innen('frage')({
      ...FRAGE, zurueck: { art: 'hinweis' },
      async dann() {
        folge.push(['dann', seite.S.fenster, seite.$$('#fenster > .vorhang:not(.geht)').length]);
        await ruhe(1);
        seite.innen('frage')({ titel: 'Noch eine', text: '', ja: 'OK' });
      },
    });
    seite.klicke('[data-tun="frage-ja"]');
    await ruhe();
    assert.deepEqual(folge, [['dann', null, 0]]);
    assert.equal(seite.S.fenster.titel, 'Noch eine', 'dann may open a dialog of its own');

    // A question without dann only closes; a failing dann shows its error.
    seite.innen('frage')({ titel: 'x', text: '', ja: 'OK' });
    seite.klicke('[data-tun="frage-ja"]');
    assert.equal(seite.S.fenster, null);
    seite.innen('frage')({ titel: 'x', text: '', ja: 'OK', dann: () => Promise.reject({ code: 'datei' }) });
    seite.klicke('[data-tun="frage-ja"]');
    await ruhe();
    assert.equal(seite.$('#meldungen .meldung.fehler span').textContent,
      'Eine Datei ließ sich nicht lesen oder schreiben.');
  });
});

describe('messages', () => {
  // The icon as the page parses it.
  const symbol = (seite, name) => {
    const probe = seite.document.createElement('div');
    probe.innerHTML = seite.innen('sym')(name);
    return probe.firstChild.innerHTML;
  };

  test('each kind has its icon and colour class and stays for its time', async () => {
    const { seite, bewegung } = await dialogSeite();
    mock.timers.enable({ apis: ['setTimeout'] });
    const melde = seite.innen('melde');
    melde('kaputt', 'fehler');
    melde('<gespeichert>', 'gut');
    melde('nur so');
    const [rot, gruen, schlicht] = seite.$$('#meldungen .meldung');
    assert.deepEqual([rot, gruen, schlicht].map((m) => m.className), ['meldung fehler', 'meldung gut', 'meldung']);
    assert.deepEqual([rot, gruen, schlicht].map((m) => m.querySelector('svg').innerHTML),
      ['alert-triangle', 'circle-check', 'info-circle'].map((n) => symbol(seite, n)));
    assert.equal(gruen.querySelector('span').textContent, '<gespeichert>');

    mock.timers.tick(4999);
    assert.deepEqual(bewegung.laeufe, []);
    mock.timers.tick(1);
    assert.ok(gruen.classList.contains('geht') && schlicht.classList.contains('geht'));
    assert.equal(rot.classList.contains('geht'), false);
    const [lauf] = bewegung.von(gruen);
    assert.deepEqual([lauf.zeit.duration, lauf.zeit.easing, lauf.zeit.fill], [240, 'ease-in', 'forwards']);
    assert.deepEqual(lauf.frames[1], {
      opacity: 0, transform: 'translateX(24px)', height: '0px', marginTop: '0px', paddingTop: '0px',
      paddingBottom: '0px',
    });
    assert.equal(lauf.frames[0].marginTop, '10px');
    lauf.finish();
    assert.equal(gruen.isConnected, false);
    mock.timers.tick(800);
    assert.equal(schlicht.isConnected, false, 'gone 800 ms after it began to leave');

    mock.timers.tick(3199);
    assert.equal(rot.classList.contains('geht'), false);
    mock.timers.tick(1);
    assert.ok(rot.classList.contains('geht'), 'an error stays 9 s');
  });

  test('messages are neither merged nor limited; one already gone is ignored', async () => {
    const { seite } = await dialogSeite();
    mock.timers.enable({ apis: ['setTimeout'] });
    const melde = seite.innen('melde');
    for (let i = 0; i < 6; i++) melde('gleich');
    assert.equal(seite.$$('#meldungen .meldung').length, 6);
    seite.$('#meldungen .meldung').remove();
    mock.timers.tick(5000);
    assert.deepEqual(seite.skriptFehler, []);
    ruhigSetzen(seite.window, true);
    melde('sofort weg', 'gut');
    mock.timers.tick(5000);
    assert.equal(seite.$$('#meldungen .meldung:not(.geht)').length, 0);
  });
});

describe('failed commands', () => {
  const GIB = 1073741824;

  test('the text follows the code, the server words its own codes', async () => {
    const { seite } = await dialogSeite();
    const fehlertext = seite.innen('fehlertext');
    const t = seite.innen('t');
    const FAELLE = [
      [undefined, t('f_allgemein')],
      [null, t('f_allgemein')],
      [{ code: 'netz', text: 'curl: could not resolve', wert: null }, t('f_netz')],
      ['netz', t('f_netz')],
      [{ code: 'falsch', text: 'Mail oder Passwort falsch.', wert: 401 }, 'Mail oder Passwort falsch.'],
      [{ code: 'falsch', text: '', wert: 401 }, t('f_allgemein')],
      ['falsch', t('f_allgemein')],
      [{ code: 'kasse_leer', text: 'Der Korb ist leer.' }, 'Der Korb ist leer.'],
      [{ code: 'beta_zu', text: 'Beta geschlossen.' }, 'Beta geschlossen.'],
      [{ code: 'bestaetigung', text: 'Bitte bestätige.' }, 'Bitte bestätige.'],
      [{ code: 'daten', text: 'line 3', wert: null }, t('f_allgemein')],
      [{ code: 'gibt_es_nicht', text: 'x' }, t('f_allgemein')],
      [{ code: 'toString', text: '' }, t('f_allgemein')],
      // A text never shows a placeholder: what is not known is left out.
      [{ code: 'platz', text: '', wert: null }, 'Auf dem Laufwerk ist zu wenig Platz.'],
      ['platz', 'Auf dem Laufwerk ist zu wenig Platz.'],
      [{ code: 'platz', wert: { noetig: 'viel', frei: GIB } }, 'Auf dem Laufwerk ist zu wenig Platz.'],
      [{ code: 'platz', wert: { noetig: 2 * GIB, frei: GIB } }, 'Auf dem Laufwerk ist zu wenig Platz: 2,0 GB nötig, 1,0 GB frei.'],
    ];
    for (const [f, erwartet] of FAELLE) assert.equal(fehlertext(f), erwartet, JSON.stringify(f));

    const platz = { code: 'platz', text: '', wert: { noetig: 5 * GIB, frei: GIB, ordner: 'D:\\OMSI 2' } };
    assert.equal(fehlertext(platz), 'Auf dem Laufwerk ist zu wenig Platz: 5,0 GB nötig, 1,0 GB frei (D:\\OMSI 2).');
    seite.S.sprache = 'en';
    assert.equal(fehlertext(platz), 'There is not enough space on the drive: 5.0 GB needed, 1.0 GB free (D:\\OMSI 2).');
    assert.equal(fehlertext('netz'), 'The server cannot be reached right now. Please check your connection.');
  });

  test('fehler shows the text as an error message, nothing for a cancel', async () => {
    const { seite } = await dialogSeite();
    const fehler = seite.innen('fehler');
    fehler({ code: 'abgebrochen', text: '', wert: null });
    assert.equal(seite.$$('#meldungen .meldung').length, 0);
    fehler();
    fehler({ code: 'omsi_laeuft', text: '', wert: null });
    fehler({ code: 'falsch', text: '<b>Server</b>', wert: 401 });
    assert.deepEqual(seite.$$('#meldungen .meldung').map((m) => [m.className, m.textContent]), [
      ['meldung fehler', seite.innen('t')('f_allgemein')],
      ['meldung fehler', seite.innen('fehlertext')('omsi_laeuft')],
      ['meldung fehler', '<b>Server</b>'],
    ]);
  });

  test('an expired sign in goes to the account\'s handling and shows no message', async () => {
    const { seite } = await dialogSeite();
    const fehler = seite.innen('fehler');
    seite.S.angemeldet = true;
    fehler({ code: 'anmeldung', text: '', wert: 401 });
    assert.equal(seite.S.angemeldet, false);
    assert.equal(seite.S.fenster.art, 'anmelden');
    assert.equal(seite.S.fenster.hinweis, seite.innen('t')('an_abgelaufen'));
    assert.equal(seite.$$('#meldungen .meldung').length, 0);
  });
});
