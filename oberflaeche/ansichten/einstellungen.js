// The settings page and the saves of the settings: the fields of the page, the language, the
// theme and the collapsed side bar.
import { S } from '../zustand.js';
import { $, ansichtAuf, html, ikon, roh } from '../grundlagen.js';
import { t } from '../texte.js';
import { ruhig, zeichne } from '../zeichnen.js';
import { fehler, melde } from '../dialoge.js';
import { rufe } from '../schnittstelle.js';
import { A } from '../anschluesse.js';

// Saves run one after the other, each on the settings that the one before it confirmed, so a
// quick second change never takes back the first. A toggle passes a function, which reads the
// state only when its save runs: two quick clicks toggle twice.
let speicherLauf = Promise.resolve();

export function speichern(aenderung, meldung) {
  const lauf = speicherLauf.then(() =>
    speichernJetzt(typeof aenderung === 'function' ? aenderung() : aenderung, meldung));
  speicherLauf = lauf.catch(() => {});
  return lauf;
}

// Saves a change of the settings; the page takes what the core returns, not what was asked.
async function speichernJetzt(aenderung, meldung) {
  const neu = Object.assign({}, S.start.einstellungen, aenderung);
  const sprache = S.sprache;
  let gespeichert = false;
  try {
    const antwort = await rufe('einstellungen_setzen', { neu });
    S.start.einstellungen = antwort.einstellungen;
    S.start.omsi = antwort.omsi;
    S.start.zwischen_ordner = antwort.zwischen_ordner;
    S.sprache = antwort.einstellungen.sprache;
    S.eingeklappt = Boolean(antwort.einstellungen.leiste_eingeklappt);
    S.dunkel = Boolean(antwort.einstellungen.dunkel);
    gespeichert = true;
    if (meldung) melde(t('ein_gespeichert'), 'gut');
  } catch (f) {
    fehler(f);
  }
  zeichne();
  if (gespeichert && Object.hasOwn(aenderung, 'omsi_pfad')) felderAngleichen();
  if (S.sprache !== sprache) A.shopSpracheNeu();
  // Another OMSI 2 folder can have another openOMSI beside it; that load also asks for the
  // start buttons.
  if (Object.hasOwn(aenderung, 'omsi_pfad')) A.ooStandLaden();
  else A.spielStandLaden();
}

// After a save from the page's fields they show what the core stored, also where the drawn
// value stayed the same (a path the core trimmed back to the stored one, a refused language).
function felderAngleichen() {
  for (const id of ['omsi-pfad', 'zwischen-pfad']) {
    const feld = $(id);
    if (feld) feld.value = feld.getAttribute('value') ?? '';
  }
  const behalten = $('behalten');
  if (behalten) behalten.checked = behalten.hasAttribute('checked');
  const wahl = $('sprache-wahl');
  if (wahl) wahl.value = S.sprache;
}

// The page's fields as a partial settings record; a field missing from the page gives the
// current setting.
export function einstellungenAusFeldern() {
  const jetzt = S.start.einstellungen || {};
  const omsi = $('omsi-pfad');
  const zwischen = $('zwischen-pfad');
  const behalten = $('behalten');
  const wahl = $('sprache-wahl');
  let zwischenOrdner = jetzt.zwischen_ordner;
  if (zwischen) {
    const text = zwischen.value.trim();
    const standard = S.start.zwischen_standard === null || S.start.zwischen_standard === undefined
      ? '' : S.start.zwischen_standard;
    zwischenOrdner = text === '' || text === standard ? null : text;
  }
  return {
    omsi_pfad: omsi ? omsi.value.trim() || null : jetzt.omsi_pfad,
    zwischen_ordner: zwischenOrdner,
    paket_behalten: behalten ? behalten.checked : jetzt.paket_behalten,
    sprache: wahl ? wahl.value : S.sprache,
  };
}

// The folder picker, opened at the folder in the field; a failure counts as no choice.
async function ordnerWaehlen(feldId, schluessel) {
  const feld = $(feldId);
  const beginn = feld && feld.value !== '' ? feld.value : null;
  let pfad;
  try {
    pfad = await rufe('ordner_waehlen', { beginn });
  } catch {
    return;
  }
  if (typeof pfad !== 'string' || pfad === '') return;
  await speichern(Object.assign(einstellungenAusFeldern(), { [schluessel]: pfad }), false);
}

function statusZeile(gut, text) {
  return gut
    ? html`<p class="status gut">${ikon('circle-check')}<span>${text}</span></p>`
    : html`<p class="status schlecht">${ikon('alert-triangle')}<span>${text}</span></p>`;
}

function omsiAbschnitt() {
  const omsi = S.start.omsi || {};
  let status;
  if (!omsi.pfad) status = statusZeile(false, t('ein_leer'));
  else status = statusZeile(Boolean(omsi.gueltig), t(omsi.gueltig ? 'ein_gueltig' : 'ein_ungueltig'));
  let funde = '';
  if (S.funde && S.funde.length) {
    funde = html`<div class="funde">${S.funde.map((fund) =>
      html`<div class="fund" data-schluessel="${fund.pfad}"><code class="waehlbar">${fund.pfad}</code><button type="button" class="knopf" data-tun="fund" data-wert="${fund.pfad}">${t('ein_uebernehmen')}</button></div>`)}</div>`;
  } else if (S.funde) {
    funde = statusZeile(false, t('ein_keine_funde'));
  }
  return html`<div class="abschnitt" data-schluessel="omsi"><h2>${t('ein_omsi')}</h2><p class="hinweis">${t('ein_omsi_text')}</p>
    <div class="feldzeile"><input id="omsi-pfad" class="feld" type="text" spellcheck="false" autocomplete="off" aria-label="${t('ein_omsi')}" value="${omsi.pfad || ''}">
    <button type="button" class="knopf" data-tun="omsi-waehlen">${ikon('folder-open')}<span>${t('ein_durchsuchen')}</span></button>
    <button type="button" class="knopf" data-tun="omsi-suchen">${ikon('search')}<span>${t('ein_suchen')}</span></button></div>${status}${funde}</div>`;
}

function zwischenAbschnitt() {
  const einstellungen = S.start.einstellungen || {};
  const ordner = einstellungen.zwischen_ordner || S.start.zwischen_ordner || '';
  return html`<div class="abschnitt" data-schluessel="zwischen"><h2>${t('ein_zwischen')}</h2><p class="hinweis">${t('ein_zwischen_text')}</p>
    <div class="feldzeile"><input id="zwischen-pfad" class="feld" type="text" spellcheck="false" autocomplete="off" aria-label="${t('ein_zwischen')}" value="${ordner}">
    <button type="button" class="knopf" data-tun="zwischen-waehlen">${ikon('folder-open')}<span>${t('ein_durchsuchen')}</span></button>
    <button type="button" class="knopf" data-tun="zwischen-standard"><span>${t('ein_standard')}</span></button></div>
    <label class="haken"><input type="checkbox" id="behalten"${einstellungen.paket_behalten ? html` checked` : ''}><span>${t('ein_behalten')}</span></label></div>`;
}

function spracheAbschnitt() {
  const wahl = (wert, name) =>
    html`<option value="${wert}"${S.sprache === wert ? html` selected` : ''}>${name}</option>`;
  return html`<div class="abschnitt" data-schluessel="sprache"><h2>${t('ein_sprache')}</h2>
    <select id="sprache-wahl" class="feld" aria-label="${t('ein_sprache')}">${wahl('de', 'Deutsch')}${wahl('en', 'English')}</select></div>`;
}

function designAbschnitt() {
  const knopf = (wert, symbol, text, an) =>
    html`<button type="button" data-tun="design" data-wert="${wert}" aria-pressed="${an}">${ikon(symbol)}<span>${t(text)}</span></button>`;
  return html`<div class="abschnitt" data-schluessel="design"><h2>${t('design')}</h2>
    <div class="filterleiste" role="group" aria-label="${t('design')}">${
      knopf('hell', 'sun', 'design_hell_kurz', !S.dunkel)}${knopf('dunkel', 'moon', 'design_dunkel_kurz', Boolean(S.dunkel))}</div></div>`;
}

export function zeichneEinstellungen() {
  return html`${roh(ansichtAuf('einstellungen'))}<h1 class="titelzeile">${t('einstellungen')}</h1><div class="blatt">${
    omsiAbschnitt()}${roh(S.angemeldet ? A.vorhandeneAbschnitt() : '')}${roh(A.ooAbschnitt())}${
    zwischenAbschnitt()}${spracheAbschnitt()}${designAbschnitt()}
    <div class="abschnitt" data-schluessel="speichern"><button type="button" class="knopf knopf-dunkel" data-tun="speichern">${t('ein_speichern')}</button></div>
    ${roh(A.launcherAbschnitt())}</div></div>`;
}

export default {
  name: 'einstellungen',
  ansichten: { einstellungen: zeichneEinstellungen },
  tun: {
    sprache(wert) {
      return speichern({ sprache: wert }, false);
    },
    design(wert) {
      if (S.klappe) {
        S.klappe = false;
        zeichne();
      }
      return speichern(wert === undefined
        ? () => ({ dunkel: !S.dunkel })
        : { dunkel: wert === 'dunkel' }, false);
    },
    async leiste() {
      await speichern(() => ({ leiste_eingeklappt: !S.eingeklappt }), false);
      A.adminWebNachfuehren(ruhig() ? 0 : 400);
    },
    'omsi-waehlen'() {
      return ordnerWaehlen('omsi-pfad', 'omsi_pfad');
    },
    'zwischen-waehlen'() {
      return ordnerWaehlen('zwischen-pfad', 'zwischen_ordner');
    },
    'zwischen-standard'() {
      return speichern(Object.assign(einstellungenAusFeldern(), { zwischen_ordner: null }), false);
    },
    async 'omsi-suchen'() {
      let funde;
      try {
        funde = await rufe('omsi_suchen');
      } catch {
        funde = [];
      }
      S.funde = Array.isArray(funde) ? funde.filter((f) => f && typeof f.pfad === 'string') : [];
      zeichne();
    },
    fund(wert) {
      S.funde = null;
      return speichern(Object.assign(einstellungenAusFeldern(), { omsi_pfad: wert }), true);
    },
    speichern() {
      return speichern(einstellungenAusFeldern(), true);
    },
  },
};
