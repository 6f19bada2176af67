// The game's start buttons in the side bar: the state that the core decides (`spiel_stand`),
// the button of OMSI 2 and the message when the game ended right after its start. The add-on's
// button joins the block through `ooStartKnopf`.
import { S } from '../zustand.js';
import { html, ikon, roh } from '../grundlagen.js';
import { t } from '../texte.js';
import { zeichne } from '../zeichnen.js';
import { fehler, melde } from '../dialoge.js';
import { rufe } from '../schnittstelle.js';
import { A } from '../anschluesse.js';

// Replies of `spiel_stand` are numbered by their request, so a late one never replaces a newer.
let gefragt = 0;
let angewandt = 0;

export async function spielStandLaden() {
  const nr = ++gefragt;
  let stand;
  try {
    stand = await rufe('spiel_stand');
  } catch {
    return;
  }
  if (nr < angewandt) return;
  angewandt = nr;
  if (JSON.stringify(stand) === JSON.stringify(S.spiel)) return;
  S.spiel = stand;
  zeichne();
}

// One button's state {zustand, grund}: "omsi" or "oo"; grey until the first reply.
export function spielKnopf(name) {
  const teil = S.spiel && S.spiel[name === 'oo' ? 'openomsi' : name];
  const knopf = teil && teil.knopf;
  return knopf && typeof knopf.zustand === 'string' ? knopf : { zustand: 'grau', grund: null };
}

// The tooltip of a grey button: its reason in words.
export function spielGrund(knopf) {
  if (!knopf || knopf.zustand !== 'grau' || typeof knopf.grund !== 'string') return '';
  const schluessel = 'sp_grund_' + knopf.grund;
  return Object.hasOwn(TEXTE.de, schluessel) ? t(schluessel) : '';
}

function omsiKnopf() {
  const knopf = spielKnopf('omsi');
  const weg = S.spiel && S.spiel.omsi ? S.spiel.omsi.weg : null;
  const steam = Boolean(weg && weg.art === 'steam');
  const text = knopf.zustand === 'laeuft' ? t('sp_omsi_laeuft')
    : knopf.zustand === 'startet' ? t('sp_omsi_startet')
      : t(steam ? 'sp_omsi_steam' : 'sp_omsi');
  const titel = knopf.zustand === 'grau' ? spielGrund(knopf) : text;
  const bereit = knopf.zustand === 'bereit';
  return html`<button type="button" class="startknopf" data-schluessel="spiel-omsi" data-tun="spiel-omsi" data-zustand="${knopf.zustand}"${
    bereit ? '' : html` aria-disabled="true"`} title="${titel}">${ikon('player-play')}<span>${text}</span></button>`;
}

export function startKnoepfe() {
  return html`<div class="startknoepfe${S.spiel ? '' : ' wartet'}" data-schluessel="startknoepfe">${
    roh(omsiKnopf())}${roh(A.ooStartKnopf())}</div>`;
}

function omsiEnde(ende) {
  const code = ende && ende.code !== undefined && ende.code !== null ? String(ende.code) : '';
  melde(t('f_omsi_ende', { code }), 'fehler');
}

let startetGerade = false;

async function spielOmsi() {
  if (spielKnopf('omsi').zustand !== 'bereit' || startetGerade) return;
  startetGerade = true;
  try {
    const antwort = await rufe('omsi_starten');
    if (antwort && antwort.laeuft === true) melde(t('f_omsi_laeuft'));
  } catch (f) {
    if (f && f.code === 'omsi_pfad') {
      S.ansicht = 'einstellungen';
      S.detail = null;
      zeichne();
    }
    fehler(f);
  } finally {
    startetGerade = false;
  }
  await spielStandLaden();
}

export default {
  name: 'spiel',
  tun: { 'spiel-omsi': spielOmsi },
  bietet: { spielStandLaden, spielKnopf, spielGrund, startKnoepfe, omsiEnde },
};
