// The search for content that the user copied into the game folder by hand, and its takeover:
// the section of the settings page, the dialog "suche" (progress while the core reads the
// folder, then the products found with their adopt buttons) and the question before adopting.
import { S } from '../zustand.js';
import { balkenSetzen, html, ikon } from '../grundlagen.js';
import { t } from '../texte.js';
import { zeichne } from '../zeichnen.js';
import { fehler, frage, melde } from '../dialoge.js';
import { rufe } from '../schnittstelle.js';
import { A } from '../anschluesse.js';

const ZAHL = (n) => (typeof n === 'number' && Number.isFinite(n) ? n : 0);

function vorhandeneAbschnitt() {
  return html`<div class="abschnitt" data-schluessel="vorhanden"><h2>${t('such_titel')}</h2><p class="hinweis">${t('such_text')}</p>
    <button type="button" class="knopf" data-tun="suchen">${ikon('search')}<span>${t('such_knopf')}</span></button></div>`;
}

// The name of a found product: its title in the library, with the version's name.
function fundName(produkt) {
  const p = A.produkte().find((x) => x.schluessel === produkt.schluessel);
  if (!p) return String(produkt.schluessel || '');
  const titel = A.titel(p) || String(produkt.schluessel || '');
  const v = p.versionen.length > 1 ? p.versionen.find((x) => x.karte === produkt.karte) : null;
  const version = v ? A.vname(v) : '';
  return version ? `${titel} ${version}` : titel;
}

function gefunden(ergebnis) {
  const produkte = ergebnis && Array.isArray(ergebnis.produkte) ? ergebnis.produkte : [];
  return produkte.filter((p) => p && typeof p === 'object' && typeof p.karte === 'number' &&
    (p.ergebnis === 'vollstaendig' || p.ergebnis === 'teilweise'));
}

function fundZeile(p) {
  const ganz = p.ergebnis === 'vollstaendig';
  const stand = ganz
    ? t('such_vollstaendig', { passend: ZAHL(p.passend) })
    : t('such_teilweise', { passend: ZAHL(p.passend), gesamt: ZAHL(p.gesamt) });
  const abweichend = !ganz && ZAHL(p.abweichend) > 0
    ? html` · ${t('such_abweichend', { abweichend: ZAHL(p.abweichend) })}` : '';
  return html`<div class="fund" data-schluessel="fund-${p.karte}">
    <div class="fund-text"><strong>${fundName(p)}</strong><span class="${ganz ? 'status gut' : 'status'}">${
  ikon(ganz ? 'circle-check' : 'alert-triangle')}<span>${stand}${abweichend}</span></span></div>
    <button type="button" class="knopf knopf-dunkel" data-tun="uebernehmen-fragen" data-karte="${p.karte}">${t('uebern_knopf')}</button></div>`;
}

function sucheKoerper(f, { zu }) {
  if (!f.ergebnis) {
    const p = Math.floor(ZAHL(f.prozent));
    return html`<h2>${t('such_titel')}</h2><p>${t('such_laeuft')}</p>
      <div class="fortschritt" data-suche-stand><div class="fortschritt-zeile"><span></span><span class="prozent" data-suche-prozent>${p} %</span></div>
      <div class="balken hell" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${p}"><i style="width:${p}%" data-suche-balken></i></div></div>
      <div class="knoepfe"><button type="button" class="knopf" data-tun="suche-abbrechen">${t('abbrechen')}</button></div>`;
  }
  const funde = gefunden(f.ergebnis);
  const liste = funde.length
    ? html`<div class="funde">${funde.map(fundZeile)}</div>`
    : html`<p>${t('such_nichts')}</p>`;
  return html`${zu}<h2>${t('such_ergebnis')}</h2><p class="hinweis">${t('such_durchsucht', { anzahl: ZAHL(f.ergebnis.durchsucht) })}</p>${liste}
    <div class="knoepfe"><button type="button" class="knopf" data-tun="zu">${t('such_schliessen')}</button></div>`;
}

// The bar and the whole percent move in place while the search runs.
export function sucheFortschritt(stand) {
  const f = S.fenster;
  if (!f || f.art !== 'suche' || f.ergebnis) return;
  const p = Math.max(0, Math.min(100, Math.floor(ZAHL(stand && stand.prozent))));
  f.prozent = p;
  const kasten = document.querySelector('#fenster [data-suche-stand]');
  if (kasten) balkenSetzen(kasten, p);
}

async function suchen(wert) {
  if (S.fenster && S.fenster.art === 'suche' && !S.fenster.ergebnis) return;
  const nur = typeof wert === 'string' && wert !== '' ? wert : null;
  const f = { art: 'suche', prozent: 0, nur };
  S.fenster = f;
  zeichne();
  try {
    const ergebnis = await rufe('vorhandene_suchen', { schluessel: nur });
    if (S.fenster === f) {
      f.ergebnis = ergebnis && typeof ergebnis === 'object' ? ergebnis : { produkte: [], durchsucht: 0 };
      zeichne();
    }
  } catch (fehlschlag) {
    if (S.fenster === f) {
      S.fenster = null;
      zeichne();
    }
    if (fehlschlag && fehlschlag.code === 'omsi_pfad') {
      S.ansicht = 'einstellungen';
      S.detail = null;
      zeichne();
    }
    fehler(fehlschlag);
  }
}

async function uebernehmen(karte, name) {
  try {
    const antwort = await rufe('vorhandene_uebernehmen', { karte });
    if (antwort && antwort.art === 'fertig') {
      melde(t('uebern_fertig', { titel: name, dateien: ZAHL(antwort.dateien) }), 'gut');
    } else {
      melde(t('uebern_auftrag', { titel: name }));
    }
  } catch (fehlschlag) {
    if (fehlschlag && fehlschlag.code === 'unbekannt') melde(t('uebern_unbekannt'), 'fehler');
    else fehler(fehlschlag);
  }
  await A.ladeBibliothek(true);
}

function uebernehmenFragen(wert, karte) {
  const f = S.fenster;
  if (!f || f.art !== 'suche' || !f.ergebnis) return;
  const p = gefunden(f.ergebnis).find((x) => x.karte === karte);
  if (!p) return;
  const name = fundName(p);
  frage({
    titel: t('uebern_titel', { titel: name }),
    text: t(p.ergebnis === 'vollstaendig' ? 'uebern_text_ganz' : 'uebern_text_teil'),
    ja: t('uebern_ja'),
    zurueck: f,
    dann: () => uebernehmen(karte, name),
  });
}

export default {
  name: 'vorhanden',
  tun: {
    suchen,
    'suche-abbrechen'() {
      rufe('vorhandene_abbrechen').catch(fehler);
    },
    'uebernehmen-fragen': uebernehmenFragen,
  },
  fenster: { suche: sucheKoerper },
  bietet: { vorhandeneAbschnitt, sucheFortschritt },
};
