// The input dispatch: clicks, keys, form submissions, typing and choices reach the action table
// by the rules of the frame.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { leeren, mitSeite, rein, startAntwort } from './hilfe.mjs';

// Puts recording actions into the page's action table.
function aktionen(seite, ...namen) {
  const aufrufe = [];
  const tun = seite.innen('tun');
  for (const name of namen) tun[name] = (wert, karte) => aufrufe.push([name, wert, karte]);
  return aufrufe;
}

function einfuegen(seite, html) {
  seite.$('#haupt').insertAdjacentHTML('beforeend', `<div id="probe">${html}</div>`);
}

describe('click', () => {
  test('the innermost action wins and gets its value and content number', () =>
    mitSeite({}, (seite) => {
      const aufrufe = aktionen(seite, 'kachel', 'plus', 'ohne');
      einfuegen(seite,
        '<div class="kachel" data-tun="kachel" data-wert="a" data-karte="5">' +
        '<span id="plus" data-tun="plus" data-karte="0"><svg><path id="pfad"></path></svg></span>' +
        '<b id="titel">Titel</b></div>' +
        '<button id="ohne" data-tun="ohne" data-wert="" data-karte="">x</button>' +
        '<button id="unbekannt" data-tun="gibt-es-nicht">?</button>');
      seite.klicke('#pfad');
      seite.klicke('#titel');
      seite.klicke('#ohne');
      seite.klicke('#unbekannt');
      assert.deepEqual(aufrufe, [['plus', undefined, 0], ['kachel', 'a', 5], ['ohne', '', undefined]]);
    }));

  test('a disabled control does nothing, also through its icon', () =>
    mitSeite({}, (seite) => {
      const aufrufe = aktionen(seite, 'aus');
      einfuegen(seite, '<button id="aus" data-tun="aus" disabled><svg><path id="innen"></path></svg></button>' +
        '<fieldset disabled><button id="feld" data-tun="aus">y</button></fieldset>');
      seite.klicke('#innen');
      seite.klicke('#aus');
      seite.klicke('#feld');
      assert.deepEqual(aufrufe, []);
    }));

  test('with the account menu open: an action outside closes it and runs; an empty spot only closes it', () =>
    mitSeite({ antworten: { start: startAntwort({ angemeldet: true }) } }, (seite) => {
      const aufrufe = aktionen(seite, 'draussen');
      einfuegen(seite, '<button id="draussen" data-tun="draussen">x</button>');
      seite.klicke('[data-tun="klappe"]');
      assert.ok(seite.$('.klappe'));
      seite.klicke('#draussen');
      assert.deepEqual(aufrufe, [['draussen', undefined, undefined]]);
      assert.equal(seite.S.klappe, false);

      seite.klicke('[data-tun="klappe"]');
      seite.klicke('.leiste .trenner');
      assert.equal(seite.S.klappe, false);
      assert.equal(seite.$('.klappe'), null);

      seite.klicke('[data-tun="klappe"]');
      seite.klicke('[data-tun="klappe"]');
      assert.equal(seite.S.klappe, false, 'the menu button toggles');
    }));

  test('an item inside the open menu runs with the menu as its handler leaves it', () =>
    mitSeite({
      antworten: {
        start: startAntwort({ angemeldet: true }), adresse_oeffnen: null,
        konto: { angemeldet: true, konto: { name: 'A', links: { de: { profil: 'http://127.0.0.1:9/p' } } } },
      },
    }, async (seite) => {
      const aufrufe = aktionen(seite, 'drinnen');
      seite.klicke('[data-tun="klappe"]');
      seite.$('.klappe').insertAdjacentHTML('beforeend', '<button id="drinnen" data-tun="drinnen">x</button>');
      seite.klicke('#drinnen');
      assert.deepEqual(aufrufe, [['drinnen', undefined, undefined]]);
      assert.equal(seite.S.klappe, true);
      seite.klicke('.klappe [data-wert="profil"]');
      await leeren();
      assert.equal(seite.S.klappe, false);
      assert.deepEqual(rein(seite.aufrufe.filter((a) => a.befehl === 'adresse_oeffnen').map((a) => a.werte)),
        [{ adresse: 'http://127.0.0.1:9/p' }]);
    }));

  test('a click on the backdrop closes a dialog that allows it; the box keeps it open', () =>
    mitSeite({}, (seite) => {
      seite.klicke('[data-tun="anmelden"]');
      seite.klicke('#fenster .dialog h2');
      assert.equal(seite.S.fenster.art, 'anmelden');
      seite.klicke('#fenster [data-vorhang]');
      assert.equal(seite.S.fenster, null);
      assert.equal(seite.$('#fenster [data-vorhang]'), null);

      seite.S.fenster = { art: 'anmelden', browser: 'steam' };
      seite.zeichne();
      seite.klicke('#fenster [data-vorhang]');
      assert.equal(seite.S.fenster.browser, 'steam', 'the wait for the browser stays');
    }));
});

describe('keys', () => {
  test('Escape closes the dialog before a menu, and a menu when the dialog may not close', () =>
    mitSeite({ antworten: { start: startAntwort({ angemeldet: true }) } }, (seite) => {
      seite.S.klappe = true;
      seite.S.fenster = { art: 'anmelden' };
      seite.zeichne();
      seite.taste('body', 'Escape');
      assert.equal(seite.S.fenster, null);
      assert.equal(seite.S.klappe, true);
      seite.taste('body', 'Escape');
      assert.equal(seite.S.klappe, false);
      assert.equal(seite.$('.klappe'), null);

      seite.S.klappe = true;
      seite.S.fenster = { art: 'anmelden', browser: 'google' };
      seite.zeichne();
      seite.taste('body', 'Escape');
      assert.equal(seite.S.fenster.art, 'anmelden');
      assert.equal(seite.S.klappe, false);
    }));

  test('Enter and Space on a span with an action click it', () =>
    mitSeite({}, (seite) => {
      const aufrufe = aktionen(seite, 'plus');
      einfuegen(seite, '<span id="plus" tabindex="0" data-tun="plus" data-karte="3">+</span>' +
        '<span id="leer" tabindex="0">-</span>');
      const enter = seite.taste('#plus', 'Enter');
      const leer = seite.taste('#plus', ' ', { code: 'Space' });
      const anderes = seite.taste('#leer', 'Enter');
      assert.deepEqual(aufrufe, [['plus', undefined, 3], ['plus', undefined, 3]]);
      assert.equal(enter.defaultPrevented, true);
      assert.equal(leer.defaultPrevented, true);
      assert.equal(anderes.defaultPrevented, false);
    }));

  test('the arrows step through the pictures of the picture viewer, round the ends', () =>
    mitSeite({}, (seite) => {
      const aufrufe = aktionen(seite, 'bild');
      seite.ersetze('bildListe', () => ['a', 'b', 'c']);
      seite.S.fenster = { art: 'bild', i: 0 };
      seite.taste('body', 'ArrowLeft');
      seite.S.fenster = { art: 'bild', i: 2 };
      seite.taste('body', 'ArrowRight');
      seite.S.fenster = { art: 'frage', i: 2 };
      seite.taste('body', 'ArrowRight');
      assert.deepEqual(aufrufe, [['bild', '2', undefined], ['bild', '0', undefined]]);
      seite.ersetze('bildListe', () => []);
      seite.S.fenster = { art: 'bild', i: 0 };
      seite.taste('body', 'ArrowRight');
      assert.equal(aufrufe.length, 2);
    }));
});

describe('forms, typing and choices', () => {
  test('every submission is kept from the browser; named forms reach their handler', () =>
    mitSeite({}, (seite) => {
      const angekommen = seite.ersetze('anmelden');
      einfuegen(seite,
        '<form id="a" data-form="anmelden"><input name="mail" value="m@x"><input name="passwort" value="p"></form>' +
        '<form id="b" data-form="unbekannt"></form><form id="c"></form>');
      const senden = (id) => {
        const ereignis = new seite.window.Event('submit', { bubbles: true, cancelable: true });
        seite.$(id).dispatchEvent(ereignis);
        return ereignis.defaultPrevented;
      };
      assert.deepEqual(['#a', '#b', '#c'].map(senden), [true, true, true]);
      assert.equal(angekommen.length, 1);
      assert.equal(angekommen[0][0].get('mail'), 'm@x');
      assert.equal(angekommen[0][0].get('passwort'), 'p');
    }));

  test('typing in a search field keeps its text in the state and redraws at once', () =>
    mitSeite({}, (seite) => {
      // Every draw ends with the views' work after it.
      const zeichne = [];
      seite.innen('nachZeichnen').held = () => zeichne.push('gezeichnet');
      einfuegen(seite, '<input id="suche" data-suche="shop"><input id="frei">');
      const tippe = (id, text) => {
        seite.$(id).value = text;
        seite.$(id).dispatchEvent(new seite.window.Event('input', { bubbles: true }));
      };
      tippe('#suche', 'Ost');
      tippe('#suche', 'Ostw');
      tippe('#frei', 'nichts');
      assert.equal(seite.S.suche.shop, 'Ostw');
      assert.equal(seite.S.suche.bibliothek, '');
      assert.equal(zeichne.length, 2);
    }));

  test('a version list stores the number, a direct start list hands on the text', () =>
    mitSeite({}, (seite) => {
      const direkt = seite.ersetze('direktWahl');
      einfuegen(seite,
        '<select id="v" data-wechsel="version" data-wert="karte-a"><option value="7">7</option><option value="12">12</option></select>' +
        '<select id="d" data-wechsel="direkt" data-wert="linie"><option value="1">1</option><option value="007">007</option></select>');
      const waehle = (id, wert) => {
        seite.$(id).value = wert;
        seite.$(id).dispatchEvent(new seite.window.Event('change', { bubbles: true }));
      };
      waehle('#v', '12');
      waehle('#d', '007');
      assert.deepEqual(rein(seite.S.wahl), { 'karte-a': 12 });
      assert.deepEqual(rein(direkt), [['linie', '007']]);
    }));
});

describe('the frame\'s actions', () => {
  test('a view opens with its follow-up; the shop goes to its own opener only', () =>
    mitSeite({ antworten: { start: startAntwort({ angemeldet: true }), konto: { angemeldet: true, konto: {} } } },
      async (seite) => {
        const shop = seite.ersetze('shopAuf');
        const support = seite.ersetze('ladeSupport');
        const admin = seite.ersetze('adminOeffnen');
        const beta = seite.ersetze('betaOeffnen');
        const tun = seite.innen('tun');
        seite.S.zahnrad = true;
        seite.S.support.ticket = 4;
        seite.S.support.neu = { betreff: 'x' };
        seite.S.support.fehler = 'f';
        tun.ansicht('support');
        assert.equal(seite.S.ansicht, 'support');
        assert.equal(seite.S.zahnrad, false);
        assert.deepEqual([seite.S.support.ticket, seite.S.support.neu, seite.S.support.fehler], [null, null, null]);
        assert.equal(support.length, 1);

        tun.ansicht('shop');
        assert.equal(shop.length, 1);
        assert.equal(seite.S.ansicht, 'support', 'the shop opens itself');

        tun.ansicht('admin');
        tun.ansicht('beta');
        assert.deepEqual([admin.length, beta.length], [1, 1]);

        const vorher = seite.aufrufe.filter((a) => a.befehl === 'konto').length;
        tun.ansicht('discord');
        await leeren();
        assert.equal(seite.aufrufe.filter((a) => a.befehl === 'konto').length, vorher + 1);
      }));

  test('a job action passes its content number and reports a failure', () =>
    mitSeite({
      antworten: { abbrechen: () => { throw { code: 'netz', text: '', wert: null }; }, installieren: null },
    }, async (seite) => {
      const starte = seite.innen('starte');
      await starte('installieren', 4, { weg: 'x' });
      await starte('abbrechen', 4);
      assert.deepEqual(rein(seite.aufrufe.slice(-2)), [
        { befehl: 'installieren', werte: { karte: 4, weg: 'x' } },
        { befehl: 'abbrechen', werte: { karte: 4 } },
      ]);
      assert.deepEqual(seite.$$('#meldungen .meldung').map((m) => m.textContent), [seite.innen('t')('f_netz')]);
    }));

  test('opening an address or a document reports a failure', () =>
    mitSeite({ antworten: { adresse_oeffnen: () => { throw { code: 'adresse', text: '', wert: null }; } } },
      async (seite) => {
        const tun = seite.innen('tun');
        seite.S.zahnrad = true;
        tun.dokument('assets/dokumente/a.pdf');
        tun.adresse('http://127.0.0.1:9/');
        await leeren();
        assert.equal(seite.S.zahnrad, false);
        assert.deepEqual(rein(seite.aufrufe.slice(-2)), [
          { befehl: 'dokument_oeffnen', werte: { pfad: 'assets/dokumente/a.pdf' } },
          { befehl: 'adresse_oeffnen', werte: { adresse: 'http://127.0.0.1:9/' } },
        ]);
        assert.equal(seite.$$('#meldungen .meldung.fehler').length, 2);
      }));
});
