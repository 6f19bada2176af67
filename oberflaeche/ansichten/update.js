// The launcher's own update: the silent check at start and every four hours, the places that
// offer a newer version (the account's dot and menu entry read `updateDa`, the library's banner,
// the settings page's last section) and the update dialog, which pauses running installations,
// starts the installation and follows its download until the launcher ends.
import { S } from '../zustand.js';
import { fortschrittSetzen, html, ikon, roh } from '../grundlagen.js';
import { t, zwei } from '../texte.js';
import { zeichne } from '../zeichnen.js';
import { fehler } from '../dialoge.js';
import { dienste, rufe } from '../schnittstelle.js';

// How often the pause looks at the jobs again, and how long it waits for them at most.
const ANHALTEN_BLICK = 300;
const ANHALTEN_HOECHSTENS = 60000;

export async function updateSuchen(still) {
  if (!still) {
    S.update = Object.assign({}, S.update, { laedt: true });
    zeichne();
  }
  try {
    const antwort = (await rufe('update_pruefen')) || {};
    S.update = {
      version: typeof antwort.version === 'string' && antwort.version ? antwort.version : null,
      hinweise: typeof antwort.hinweise === 'string' ? antwort.hinweise : '',
      bereit: true,
      weg: antwort.weg === 'signiert' ? 'signiert' : 'ersatz',
    };
  } catch (f) {
    if (still) {
      if (S.update) delete S.update.laedt;
    } else {
      S.update = null;
      fehler(f);
    }
  }
  zeichne();
}

export function updateDa() {
  return S.update && S.update.bereit === true && S.update.version ? S.update.version : null;
}

export function laufendeAuftraege() {
  return (S.inhalte || []).filter((eintrag) => {
    const auftrag = eintrag && eintrag.lokal && eintrag.lokal.auftrag;
    return auftrag && (auftrag.zustand === 'laeuft' || auftrag.zustand === 'wartet');
  });
}

// The release notes: a {de, en} object given as JSON text in the current language, any other
// text as it stands.
export function updateHinweis(roh) {
  if (!roh) return '';
  let wert;
  try {
    wert = JSON.parse(roh);
  } catch {
    return String(roh);
  }
  if (!wert || typeof wert !== 'object' || Array.isArray(wert)) return String(roh);
  const text = zwei(wert);
  return typeof text === 'string' ? text : '';
}

export function updateBanner() {
  const v = updateDa();
  if (!v) return '';
  return html`<div class="banner update-banner" data-schluessel="update-banner">
    <span class="banner-symbol">${ikon('download')}</span>
    <div class="banner-text"><strong>${t('update_banner', { v })}</strong></div>
    <div class="banner-knoepfe"><button type="button" class="knopf knopf-dunkel" data-tun="update-fragen">${ikon('download')}<span>${t('upd_menue', { v })}</span></button></div></div>`;
}

function statusZeile() {
  if (!S.update) return '';
  if (S.update.laedt) return html`<p class="status" role="status"><i class="kreisel klein"></i><span>${t('upd_suche')}</span></p>`;
  if (S.update.version) {
    return html`<p class="status gut" role="status">${ikon('download')}<span>${t('ein_update_neu', { v: S.update.version })}</span></p>`;
  }
  return html`<p class="status gut" role="status">${ikon('circle-check')}<span>${t('ein_aktuell')}</span></p>`;
}

// The settings page's last section.
export function launcherAbschnitt() {
  const version = S.start && typeof S.start.version === 'string' ? S.start.version : '';
  const neu = S.update && S.update.version
    ? html`<button type="button" class="knopf knopf-orange" data-tun="update-fragen">${ikon('download')}<span>${t('upd_menue', { v: S.update.version })}</span></button>`
    : '';
  return html`<div class="abschnitt" data-schluessel="launcher"><h2>${t('ein_launcher')}</h2>
    <p class="hinweis">${t('ein_version', { v: version })}</p>
    <div class="feldzeile"><button type="button" class="knopf" data-tun="update-suchen">${ikon('refresh')}<span>${t('ein_update_suchen')}</span></button>${neu}</div>
    ${statusZeile()}</div>`;
}

function ganz(prozent) {
  return Math.floor(Number(prozent) || 0);
}

function breite(prozent) {
  return (Number(prozent) || 0).toFixed(1);
}

const SCHRITTE = { anhalten: 'upd_anhalten', laedt: 'upd_laden', fertig: 'upd_installieren' };

function updateKoerper(f, { zu }) {
  const v = (S.update && S.update.version) || '';
  if (f.phase) {
    return html`<h2>${t('upd_titel', { v })}</h2><div class="fortschritt upd-fortschritt">
      <div class="fortschritt-zeile"><span data-update-schritt>${t(SCHRITTE[f.phase] || 'upd_laden')}</span>
      <span class="prozent" data-update-prozent>${ganz(f.prozent)} %</span></div>
      <div class="balken hell dick" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${ganz(f.prozent)}"><i style="width:${breite(f.prozent)}%" data-update-breite></i></div>
      <p class="fortschritt-zeile klein">${t('upd_nicht_schliessen')}</p></div>`;
  }
  const hinweis = updateHinweis(S.update && S.update.hinweise);
  const n = laufendeAuftraege().length;
  const warnung = n === 1 ? html`<p class="warnung">${t('upd_laeuft_eins')}</p>`
    : n > 1 ? html`<p class="warnung">${t('upd_laeuft', { n })}</p>` : '';
  return html`${zu}<h2>${t('upd_titel', { v })}</h2>${hinweis
    ? html`<p class="klein upd-neu">${t('upd_neu')}</p><div class="kasten upd-hinweise">${hinweis}</div>` : ''}
    <p>${t('upd_text')}</p>${warnung}<div class="knoepfe">
    <button type="button" class="knopf" data-tun="zu">${t('upd_spaeter')}</button>
    <button type="button" class="knopf knopf-dunkel" data-tun="update-los">${ikon('download')}<span>${t(n ? 'upd_los_anhalten' : 'upd_los')}</span></button></div>`;
}

function dialogOffen() {
  return S.fenster && S.fenster.art === 'update' ? S.fenster : null;
}

// Waits until no installation runs any more, or until the longest wait has passed since `seit`.
function anhaltenAbwarten(seit) {
  return new Promise((fertig) => {
    const blick = () => {
      if (!laufendeAuftraege().length || dienste.jetzt() - seit >= ANHALTEN_HOECHSTENS) fertig();
      else dienste.spaeter(blick, ANHALTEN_BLICK);
    };
    blick();
  });
}

async function updateLos() {
  const f = dialogOffen();
  if (!f || f.phase) return;
  const laufend = laufendeAuftraege();
  if (laufend.length) {
    f.phase = 'anhalten';
    f.prozent = 0;
    zeichne();
    for (const eintrag of laufend) rufe('abbrechen', { karte: eintrag.karte }).catch(() => {});
    await anhaltenAbwarten(dienste.jetzt());
  }
  f.phase = 'laedt';
  f.prozent = 0;
  zeichne();
  try {
    await rufe('update_installieren', { weg: (S.update && S.update.weg) || 'ersatz' });
  } catch (fehlschlag) {
    if (S.fenster === f) S.fenster = null;
    zeichne();
    fehler(fehlschlag);
    return;
  }
  f.phase = 'fertig';
  f.prozent = 100;
  zeichne();
}

// The "update" event: only while the dialog is in a phase; moves the bar and the percent in place.
export function updateFortschritt(stand) {
  const f = dialogOffen();
  if (!f || !f.phase) return;
  const gesamt = Number(stand && stand.gesamt) || 0;
  const geladen = Number(stand && stand.geladen) || 0;
  f.prozent = gesamt > 0 ? Math.min(100, Math.max(0, (100 * geladen) / gesamt)) : 0;
  const box = document.querySelector('#fenster .upd-fortschritt');
  if (!box) return;
  fortschrittSetzen(box, '[data-update-breite]', breite(f.prozent), { '[data-update-prozent]': `${ganz(f.prozent)} %` });
  box.querySelector('[role="progressbar"]').setAttribute('aria-valuenow', String(ganz(f.prozent)));
}

export default {
  name: 'update',
  tun: {
    'update-suchen'() {
      return updateSuchen(false);
    },
    'update-fragen'() {
      S.klappe = false;
      if (updateDa()) S.fenster = { art: 'update' };
      zeichne();
    },
    'update-los': updateLos,
  },
  fenster: { update: updateKoerper },
  bietet: { launcherAbschnitt, updateBanner, updateDa, updateFortschritt, updateSuchen },
};
