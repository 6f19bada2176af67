// The add-on openOMSI: its installations and the active one, the banner above the library that
// offers to install or update it and follows a running job, the settings page's section, the two
// questions before a job, the add-on's start button in the side bar and its start.
import { S } from '../zustand.js';
import { fortschrittSetzen, html, ikon, roh } from '../grundlagen.js';
import { groesse, t } from '../texte.js';
import { zeichne } from '../zeichnen.js';
import { fehler, fehlertext, melde } from '../dialoge.js';
import { rufe } from '../schnittstelle.js';
import { A } from '../anschluesse.js';

// Where the releases come from; the questions name it.
const QUELLE = 'github.com/openOMSI-org/openOMSI';
// No cancel from these phases on: the set-up or the swap runs and must not be cut.
const OHNE_ABBRUCH = new Set(['installieren', 'tauschen']);
const BEFEHL = { installieren: 'openomsi_installieren', aktualisieren: 'openomsi_aktualisieren' };

export function ooAktiv() {
  const stand = S.oo.stand;
  return stand && stand.aktiv && typeof stand.aktiv.ordner === 'string' ? stand.aktiv : null;
}

export function ooSchalter() {
  const schalter = S.server && S.server.openomsi;
  return schalter && typeof schalter === 'object' && !Array.isArray(schalter) ? schalter : {};
}

export function ooStartFrei() {
  return ooSchalter().start !== false;
}

function angeboten() {
  return ooSchalter().angebot !== false;
}

// A failed state load keeps the last state.
export async function ooStandLaden() {
  try {
    const stand = await rufe('openomsi_stand');
    if (stand && typeof stand === 'object') S.oo.stand = stand;
  } catch {
    // the last state stays
  }
  await A.spielStandLaden();
  zeichne();
  A.ooNeuesteStill();
}

function neuestePruefen() {
  const aktiv = ooAktiv();
  return Boolean(aktiv && typeof aktiv.version === 'string' && aktiv.version) &&
    S.ooServer === true && angeboten() && !S.oo.sucht;
}

// The silent release check: its failures say nothing.
export async function ooNeuesteStill() {
  if (!neuestePruefen()) return;
  S.oo.sucht = true;
  try {
    S.oo.neueste = await rufe('openomsi_neueste');
  } catch {
    return;
  } finally {
    S.oo.sucht = false;
  }
  zeichne();
  A.spielStandLaden();
}

// The release check that the user asked for on the settings page: its failure is shown.
async function neuesteSichtbar() {
  if (S.oo.sucht) return;
  S.oo.sucht = true;
  zeichne();
  try {
    S.oo.neueste = await rufe('openomsi_neueste');
  } catch (f) {
    fehler(f);
  } finally {
    S.oo.sucht = false;
  }
  zeichne();
  A.spielStandLaden();
}

// Error texts that name the version they are about.
function ooFehlertext(f) {
  const version = f && f.wert && typeof f.wert.version === 'string' ? f.wert.version : '';
  if (f && (f.code === 'openomsi_kaputt' || f.code === 'openomsi_gesperrt') && version) {
    return t(f.code === 'openomsi_kaputt' ? 'oo_kaputt_version' : 'oo_gesperrt_version', { version });
  }
  return fehlertext(f);
}

function ooFehler(f) {
  const code = f && typeof f === 'object' ? f.code : undefined;
  if (code === 'openomsi_kaputt' || code === 'openomsi_gesperrt') melde(ooFehlertext(f), 'fehler');
  else fehler(f);
}

function prozent() {
  const gesamt = Number(S.oo.gesamt) || 0;
  if (gesamt <= 0) return S.oo.phase === 'laden' ? 0 : OHNE_ABBRUCH.has(S.oo.phase) ? 100 : 0;
  return Math.max(0, Math.min(100, Math.floor((Number(S.oo.geladen) || 0) * 100 / gesamt)));
}

function mengeText() {
  const gesamt = Number(S.oo.gesamt) || 0;
  if (S.oo.phase !== 'laden' || gesamt <= 0) return '';
  return t('von', { a: groesse(Number(S.oo.geladen) || 0), b: groesse(gesamt) });
}

function phaseText(phase) {
  return Object.hasOwn(TEXTE.de, 'oo_phase_' + phase) ? t('oo_phase_' + phase) : t('oo_phase_suche');
}

// The running job: its phase, the bar with percent and sizes (`data-oo` marks what moves in
// place) and, until the set-up or the swap, the cancel button.
function jobFortschritt() {
  const p = prozent();
  const abbruch = OHNE_ABBRUCH.has(S.oo.phase) ? ''
    : html`<button type="button" class="knopf" data-tun="oo-abbrechen">${t('abbrechen')}</button>`;
  return html`<div class="fortschritt" data-oo>
    <div class="fortschritt-zeile"><span class="schritt">${phaseText(S.oo.phase)}</span>
    <span class="prozent" data-oo-prozent>${p} %</span></div>
    <div class="balken hell" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${p}"><i style="width:${p}%" data-oo-balken></i></div>
    <div class="fortschritt-zeile klein"><span data-oo-menge>${mengeText()}</span><span>${abbruch}</span></div></div>`;
}

function jobTitel() {
  return t(S.oo.art === 'aktualisieren' ? 'oo_job_aktualisieren' : 'oo_job_installieren');
}

function fertigText() {
  const f = S.oo.fertig;
  const version = f.installation && typeof f.installation.version === 'string' ? f.installation.version : '';
  if (f.art === 'aktualisieren') return version ? t('oo_fertig_update', { version }) : t('oo_fertig_update_kurz');
  return version ? t('oo_fertig', { version }) : t('oo_fertig_kurz');
}

function fehlerText() {
  const f = S.oo.fehler;
  const art = t(f.art === 'aktualisieren' ? 'oo_fehler_update' : 'oo_fehler');
  return `${art} ${ooFehlertext(f.fehler)}`;
}

function banner(art, symbol, titel, text, knoepfe, weg) {
  return html`<div class="banner oo-banner ${art}" data-schluessel="oo-banner-${art}">
    <span class="banner-symbol">${ikon(symbol)}</span>
    <div class="banner-text"><strong>${titel}</strong>${text ? html`<span>${text}</span>` : ''}</div>
    <div class="banner-knoepfe">${knoepfe}</div>${weg ? html`<button type="button" class="zu" data-tun="${weg}" aria-label="${t('pruef_schliessen')}">${ikon('x')}</button>` : ''}</div>`;
}

function updateAngebot() {
  const n = S.oo.neueste;
  return n && n.update && typeof n.update === 'object' && typeof n.update.neu === 'string' ? n.update : null;
}

function installAngebot() {
  return Boolean(S.oo.stand) && !ooAktiv() && S.ooServer === true && angeboten();
}

// The banner above the library: a running job, then the finished or failed notice, then the
// offers, which stay away once the user closed them.
export function ooBanner() {
  if (S.oo.art) {
    return html`<div class="banner oo-banner laeuft" data-schluessel="oo-banner-job">
      <span class="banner-symbol">${ikon(S.oo.art === 'aktualisieren' ? 'refresh' : 'download')}</span>
      <div class="banner-text"><strong>${jobTitel()}</strong>${roh(jobFortschritt())}</div></div>`;
  }
  if (S.oo.fehler) {
    const nochmal = S.oo.fehler.art === 'aktualisieren' ? 'oo-upd-fragen' : 'oo-fragen';
    const darf = S.oo.fehler.art === 'aktualisieren' ? Boolean(updateAngebot()) : installAngebot();
    return banner('fehler', 'alert-triangle', t('oo_fehlgeschlagen'), fehlerText(),
      darf ? html`<button type="button" class="knopf" data-tun="${nochmal}">${t('nochmal')}</button>` : '', 'oo-fehler-weg');
  }
  if (S.oo.fertig && !S.oo.fertigWeg) {
    const start = ooAktiv() && ooStartFrei()
      ? html`<button type="button" class="knopf knopf-dunkel" data-tun="oo-starten">${ikon('player-play')}<span>${t('oo_starten')}</span></button>` : '';
    return banner('gut', 'circle-check', t('oo_fertig_titel'), fertigText(), start, 'oo-fertig-weg');
  }
  if (!S.oo.stand || S.oo.stand.banner_weg === true) return '';
  if (installAngebot()) {
    return banner('angebot', 'download', t('oo_banner_titel'), t('oo_banner_text'),
      html`<button type="button" class="knopf knopf-dunkel" data-tun="oo-fragen">${ikon('download')}<span>${t('oo_installieren')}</span></button>`, 'oo-weg');
  }
  const update = updateAngebot();
  if (update && ooAktiv()) {
    return banner('angebot', 'refresh', t('oo_update_titel'), t('oo_update_text', { alt: update.alt || '', neu: update.neu }),
      html`<button type="button" class="knopf knopf-dunkel" data-tun="oo-upd-fragen">${ikon('refresh')}<span>${t('oo_aktualisieren')}</span></button>`, 'oo-weg');
  }
  return '';
}

function zeile(fund, aktiv) {
  const version = typeof fund.version === 'string' && fund.version ? fund.version : t('oo_version_unbekannt');
  const quelle = Object.hasOwn(TEXTE.de, 'oo_quelle_' + fund.quelle) ? t('oo_quelle_' + fund.quelle) : String(fund.quelle || '');
  const ist = aktiv && aktiv.ordner === fund.ordner;
  return html`<li class="oo-fund${ist ? ' aktiv' : ''}"><code>${fund.ordner}</code>
    <span class="oo-fakten">${quelle} · ${t('version', { v: version })}</span>
    ${ist ? html`<span class="status gut oo-aktiv">${ikon('circle-check')}<span>${t('oo_aktiv')}</span></span>`
    : html`<button type="button" class="knopf" data-tun="oo-verwenden" data-wert="${fund.ordner}">${t('oo_verwenden')}</button>`}</li>`;
}

function neuesteZeile() {
  const n = S.oo.neueste;
  if (!n || typeof n.version !== 'string') return '';
  const teile = [t('oo_neueste', { version: n.version })];
  const aktiv = ooAktiv();
  if (n.kaputt || n.gesperrt) teile.push(t('oo_neueste_gesperrt'));
  else if (n.update) teile.push(t('oo_neueste_update'));
  else if (n.neuer) teile.push(t('oo_neueste_neuer'));
  else if (aktiv && aktiv.version) teile.push(t('oo_neueste_aktuell'));
  return html`<p class="hinweis oo-neueste">${teile.join(' ')}</p>`;
}

// The settings page's section.
export function ooAbschnitt() {
  const stand = S.oo.stand;
  const liste = stand && Array.isArray(stand.liste) ? stand.liste.filter((f) => f && typeof f.ordner === 'string') : [];
  const aktiv = ooAktiv();
  const job = Boolean(S.oo.art);
  const knoepfe = [];
  if (!aktiv && angeboten()) {
    knoepfe.push(html`<button type="button" class="knopf knopf-dunkel" data-tun="oo-fragen"${job ? html` disabled` : ''}>${ikon('download')}<span>${t('oo_installieren')}</span></button>`);
  }
  if (aktiv && updateAngebot()) {
    knoepfe.push(html`<button type="button" class="knopf knopf-orange" data-tun="oo-upd-fragen"${job ? html` disabled` : ''}>${ikon('refresh')}<span>${t('oo_aktualisieren')}</span></button>`);
  }
  if (aktiv && ooStartFrei()) {
    knoepfe.push(html`<button type="button" class="knopf" data-tun="oo-starten">${ikon('player-play')}<span>${t('oo_starten')}</span></button>`);
  }
  knoepfe.push(html`<button type="button" class="knopf" data-tun="oo-ordner">${ikon('folder-open')}<span>${t('ein_durchsuchen')}</span></button>`);
  knoepfe.push(html`<button type="button" class="knopf" data-tun="oo-suchen">${ikon('search')}<span>${t('oo_suchen')}</span></button>`);
  if (aktiv) {
    knoepfe.push(html`<button type="button" class="knopf${S.oo.sucht ? ' dreht' : ''}" data-tun="oo-neueste"${S.oo.sucht ? html` aria-busy="true"` : ''}>${ikon('refresh')}<span>${t('oo_neueste_suchen')}</span></button>`);
  }
  const funde = liste.length
    ? html`<ul class="funde oo-funde">${liste.map((f) => roh(zeile(f, aktiv)))}</ul>`
    : html`<p class="status schlecht">${ikon('alert-triangle')}<span>${t(stand ? 'oo_keine' : 'oo_laedt')}</span></p>`;
  const ziel = stand && typeof stand.ziel === 'string' && !aktiv
    ? html`<p class="hinweis oo-ziel">${t('oo_ziel', { ordner: stand.ziel })}</p>` : '';
  return html`<div class="abschnitt" data-schluessel="openomsi"><h2>openOMSI</h2><p class="hinweis">${t('oo_ein_text')}</p>
    ${funde}${ziel}${neuesteZeile()}${job ? html`<div class="oo-job">${roh(jobFortschritt())}</div>` : ''}
    <div class="feldzeile knoepfe-zeile">${knoepfe}</div></div>`;
}

function frageKoerper(f, { zu }) {
  const ziel = S.oo.stand && typeof S.oo.stand.ziel === 'string' ? S.oo.stand.ziel : '';
  return html`${zu}<h2>${t('oo_frage_titel')}</h2><p>${t('oo_frage_text')}</p>
    <dl class="oo-daten"><dt>${t('oo_frage_quelle')}</dt><dd><code>${QUELLE}</code></dd>
    <dt>${t('oo_frage_ziel')}</dt><dd><code>${ziel}</code></dd></dl>
    <p class="hinweis">${t('oo_frage_hinweis')}</p><div class="knoepfe">
    <button type="button" class="knopf" data-tun="zu">${t('abbrechen')}</button>
    <button type="button" class="knopf knopf-dunkel" data-tun="oo-los">${t('oo_installieren')}</button></div>`;
}

function updFrageKoerper(f, { zu }) {
  const u = f.update || {};
  return html`${zu}<h2>${t('oo_upd_titel')}</h2><p>${t('oo_frage_update', { alt: u.alt || '', neu: u.neu || '' })}</p>
    <dl class="oo-daten"><dt>${t('oo_frage_quelle')}</dt><dd><code>${QUELLE}</code></dd>
    <dt>${t('oo_frage_ordner')}</dt><dd><code>${u.ordner || ''}</code></dd>
    <dt>${t('oo_frage_groesse')}</dt><dd>${typeof u.groesse === 'number' ? groesse(u.groesse) : ''}</dd></dl>
    <p class="hinweis">${t('oo_upd_hinweis')}</p><div class="knoepfe">
    <button type="button" class="knopf" data-tun="zu">${t('abbrechen')}</button>
    <button type="button" class="knopf knopf-dunkel" data-tun="oo-upd-los">${t('oo_aktualisieren')}</button></div>`;
}

// Runs an installation or an update; the banner and the section follow it through the
// "openomsi" events, its end leaves a notice and the state is loaded again.
async function jobLos(art) {
  if (S.oo.art) return;
  S.fenster = null;
  Object.assign(S.oo, { art, phase: 'suche', geladen: 0, gesamt: 0, fehler: null, fertig: null, fertigWeg: false });
  zeichne();
  A.spielStandLaden();
  try {
    const antwort = await rufe(BEFEHL[art]);
    S.oo.fertig = { art, installation: antwort && antwort.installation ? antwort.installation : null };
    if (art === 'aktualisieren') S.oo.neueste = null;
  } catch (f) {
    S.oo.fehler = { art, fehler: f };
  } finally {
    Object.assign(S.oo, { art: null, phase: null, geladen: 0, gesamt: 0 });
  }
  zeichne();
  await A.ooStandLaden();
}

// The "openomsi" event: only while the page runs a job; a new phase redraws, the same phase
// moves the bar and the numbers in place.
export function ooFortschritt(stand) {
  if (!S.oo.art || !stand || typeof stand.phase !== 'string') return;
  const geladen = Number(stand.geladen) || 0;
  const gesamt = Number(stand.gesamt) || 0;
  if (stand.phase !== S.oo.phase) {
    Object.assign(S.oo, { phase: stand.phase, geladen, gesamt });
    zeichne();
    A.spielStandLaden();
    return;
  }
  S.oo.geladen = geladen;
  S.oo.gesamt = gesamt;
  const p = prozent();
  for (const feld of document.querySelectorAll('[data-oo]')) {
    fortschrittSetzen(feld, '[data-oo-balken]', p, { '[data-oo-prozent]': `${p} %`, '[data-oo-menge]': mengeText() });
  }
}

export function ooEnde(ende) {
  const code = ende && ende.code !== undefined && ende.code !== null ? String(ende.code) : '';
  melde(t('f_openomsi_ende', { code }), 'fehler');
}

let startetGerade = false;

// The add-on's ordinary start: "laeuft" as a message, "schon" says nothing, an error through
// the standard handler; a wrong game folder leads to the settings page.
export async function ooStarten() {
  if (startetGerade) return;
  startetGerade = true;
  try {
    const antwort = await rufe('openomsi_starten');
    if (antwort && antwort.laeuft === true) melde(t('sp_laeuft_schon_oo'));
  } catch (f) {
    if (f && f.code === 'omsi_pfad') {
      S.ansicht = 'einstellungen';
      S.detail = null;
      zeichne();
    }
    ooFehler(f);
    if (f && f.code === 'openomsi_fehlt') A.ooStandLaden();
  } finally {
    startetGerade = false;
  }
  await A.spielStandLaden();
}

// The add-on's start button beside the game's.
export function ooStartKnopf() {
  const knopf = A.spielKnopf('oo');
  const text = knopf.zustand === 'laeuft' ? t('sp_oo_laeuft')
    : knopf.zustand === 'startet' ? t('sp_oo_startet') : t('sp_oo');
  const titel = knopf.zustand === 'grau' ? A.spielGrund(knopf) : text;
  return html`<button type="button" class="startknopf oo" data-schluessel="spiel-oo" data-tun="spiel-oo" data-zustand="${knopf.zustand}"${
    knopf.zustand === 'bereit' ? '' : html` aria-disabled="true"`} title="${titel}">${ikon('bus')}<span>${text}</span></button>`;
}

async function waehlen(pfad) {
  let antwort;
  try {
    antwort = await rufe('openomsi_waehlen', { pfad });
  } catch (f) {
    fehler(f);
    return;
  }
  if (antwort && antwort.einstellungen && S.start) S.start.einstellungen = antwort.einstellungen;
  await A.ooStandLaden();
}

export default {
  name: 'openomsi',
  tun: {
    'oo-fragen'() {
      if (S.oo.art) return;
      S.fenster = { art: 'oo-frage' };
      zeichne();
    },
    'oo-los'() {
      return jobLos('installieren');
    },
    'oo-upd-fragen'() {
      const update = updateAngebot();
      if (S.oo.art || !update) return;
      S.fenster = { art: 'oo-upd-frage', update };
      zeichne();
    },
    'oo-upd-los'() {
      return jobLos('aktualisieren');
    },
    'oo-abbrechen'() {
      return rufe('openomsi_abbrechen').catch(() => {});
    },
    'oo-weg'() {
      if (S.oo.stand) S.oo.stand.banner_weg = true;
      zeichne();
      return rufe('openomsi_ausblenden').catch(() => {});
    },
    'oo-fertig-weg'() {
      S.oo.fertigWeg = true;
      zeichne();
    },
    'oo-fehler-weg'() {
      S.oo.fehler = null;
      zeichne();
    },
    'oo-starten'() {
      return A.ooStarten();
    },
    'spiel-oo'() {
      if (A.spielKnopf('oo').zustand !== 'bereit') return undefined;
      return A.ooStarten();
    },
    'oo-suchen'() {
      return A.ooStandLaden();
    },
    async 'oo-ordner'() {
      const aktiv = ooAktiv();
      let pfad;
      try {
        pfad = await rufe('ordner_waehlen', { beginn: aktiv ? aktiv.ordner : null });
      } catch {
        return;
      }
      if (typeof pfad === 'string' && pfad) await waehlen(pfad);
    },
    'oo-verwenden'(wert) {
      return waehlen(wert);
    },
    'oo-neueste'() {
      return neuesteSichtbar();
    },
  },
  fenster: { 'oo-frage': frageKoerper, 'oo-upd-frage': updFrageKoerper },
  bietet: {
    ooAbschnitt, ooAktiv, ooBanner, ooEnde, ooFortschritt, ooNeuesteStill, ooSchalter, ooStandLaden,
    ooStartFrei, ooStarten, ooStartKnopf,
  },
};
