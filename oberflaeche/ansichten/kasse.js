// The checkout: the order overview that the server composes for the cart, its one submission,
// the payment at the provider in the payment window or in the browser, and the questions to
// the server whether the payment has arrived (only the server knows). A paid reply leads to
// the thank-you page (join `dankeWarten`) and takes the bought products out of the cart.
import { S } from '../zustand.js';
import { ansichtAuf, bildAdresse, html, ikon, roh } from '../grundlagen.js';
import { t } from '../texte.js';
import { zeichne } from '../zeichnen.js';
import { fehler, fehlertext, melde } from '../dialoge.js';
import { dienste, rufe } from '../schnittstelle.js';
import { A } from '../anschluesse.js';

// The payment questions: every 3 s while the payment window is open, else every 5 s, 50 ms
// after an event; none after 30 minutes without payment until the user asks.
const FENSTER_TAKT = 3000;
const BROWSER_TAKT = 5000;
const SOFORT = 50;
const HOECHSTENS = 1_800_000;

// Codes whose text the server words for the checkout.
const SERVER_CODES = /^(kasse_|bestaetigung|unbekannt|gesperrt)/;

// The next payment question; at most one is pending.
let zahlUhr = null;
// Each overview load counts; only the newest one's answer is shown.
let ladung = 0;

function uhrStoppen() {
  if (zahlUhr !== null) dienste.nichtMehr(zahlUhr);
  zahlUhr = null;
}

function text(wert) {
  return typeof wert === 'string' ? wert : '';
}

// A value that goes back to the server unchanged, as form text.
function formwert(wert) {
  return wert === undefined || wert === null ? '' : String(wert);
}

function nachOben() {
  const behaelter = document.querySelector('#haupt > .ansicht');
  if (behaelter) behaelter.scrollTop = 0;
}

export function kfehler(f) {
  const code = f && typeof f === 'object' ? String(f.code ?? '') : '';
  const eigen = f && typeof f === 'object' ? text(f.text) : '';
  return eigen && SERVER_CODES.test(code) ? eigen : fehlertext(f);
}

// --- The overview --------------------------------------------------------------------------

export async function ladeKasse(fehlerText) {
  const meine = ++ladung;
  S.shop.kasse = null;
  S.shop.kfehler = fehlerText || null;
  zeichne();
  const weg = '?p=' + A.korb().map((id) => encodeURIComponent(id)).join(',');
  let kasse;
  try {
    kasse = await rufe('kasse', { weg });
  } catch (f) {
    if (meine !== ladung) return;
    if (f && f.code === 'anmeldung') {
      A.abgelaufen();
      return;
    }
    const code = f && typeof f === 'object' ? String(f.code ?? '') : '';
    kasse = { vorab: code.startsWith('kasse_') ? code : 'fehler', text: kfehler(f) };
  }
  if (meine !== ladung) return;
  S.shop.kasse = kasse && typeof kasse === 'object' ? kasse : { vorab: 'fehler', text: fehlertext(null) };
  zeichne();
  if (!fehlerText) nachOben();
}

function fehlerZeile() {
  return S.shop.kfehler ? html`<p class="fehler" role="alert">${S.shop.kfehler}</p>` : '';
}

function vorabBlock(k) {
  let knopf = '';
  if (k.vorab === 'kasse_mail') {
    knopf = html`<button type="button" class="knopf knopf-dunkel" data-tun="seite" data-wert="profil">${t('kasse_profil')}</button>`;
  } else if (k.vorab === 'kasse_leer') {
    knopf = html`<button type="button" class="knopf knopf-dunkel" data-tun="shop-liste">${t('korb_zum_shop')}</button>`;
  }
  return html`<div class="blatt kasse-blatt" data-schluessel="kasse-vorab">${fehlerZeile()}<p class="kasse-vorab">${k.text}</p>${
    knopf ? html`<div class="knoepfe">${knopf}</div>` : ''}</div>`;
}

function postenZeile(p, inkl) {
  const bild = bildAdresse(p.bild);
  return html`<li class="kasse-posten" data-schluessel="p:${formwert(p.produkt)}">
    <span class="korb-bild">${bild ? html`<img src="${bild}" alt="">` : ''}</span>
    <div class="kasse-posten-text"><strong>${text(p.name)}</strong>${text(p.eckdaten) ? html`<span class="leise">${p.eckdaten}</span>` : ''}
    ${text(p.hinweis) ? html`<span class="kasse-hinweis">${p.hinweis}</span>` : ''}</div>
    <span class="preis"><strong>${text(p.preis)}</strong> <small>${inkl}</small></span></li>`;
}

function uebersicht(k) {
  const tx = k.texte && typeof k.texte === 'object' ? k.texte : {};
  const inkl = text(tx.inkl);
  const posten = (Array.isArray(k.posten) ? k.posten : []).filter((p) => p && typeof p === 'object');
  const agb = (Array.isArray(tx.agb) ? tx.agb : []).filter((s) => s && typeof s === 'object').map((s) =>
    (text(s.adresse)
      ? html`<button type="button" class="linkknopf" data-tun="adresse" data-wert="${s.adresse}">${text(s.text)}</button>`
      : text(s.text)));
  const stripe = text(k.stripe);
  const marke = html`<img src="assets/powered-by-stripe.svg" width="150" height="34" alt="Powered by Stripe">`;
  return html`<div class="kasse" data-schluessel="kasse-${formwert(k.einmal)}">${fehlerZeile()}
    ${text(k.verworfen) ? html`<p class="warnung">${k.verworfen}</p>` : ''}
    <section class="blatt kasse-stripe"><div class="kasse-stripe-kopf"><h2>${ikon('lock')}<span>${text(tx.stripe_titel)}</span></h2>${
      stripe ? html`<button type="button" class="stripe-marke" data-tun="adresse" data-wert="${stripe}" title="${t('kasse_stripe_link', { adresse: stripe })}">${marke}</button>` : marke}</div>
    ${text(tx.zahlarten) ? html`<p>${tx.zahlarten}</p>` : ''}<p class="hinweis">${t('kasse_launcher_hinweis')}</p></section>
    <form class="blatt kasse-form" data-form="kasse"><h2>${text(tx.deine_bestellung)}</h2>
    <ul class="kasse-liste">${posten.map((p) => postenZeile(p, inkl))}</ul>
    <div class="kasse-summe"><span>${text(tx.gesamtpreis)}</span><span class="preis"><strong>${text(k.summe)}</strong> <small>${inkl}</small></span></div>
    ${agb.length ? html`<p class="kasse-agb">${agb}</p>` : ''}
    <label class="haken"><input type="checkbox" name="verzicht" value="1" required><span>${text(tx.haken)}</span></label>
    <div class="knoepfe"><button type="submit" class="knopf knopf-orange knopf-gross"${S.shop.sendet ? html` disabled` : ''}>${text(tx.knopf)}</button></div>
    </form></div>`;
}

export function kasseSeite() {
  const k = S.shop.kasse;
  let inhalt;
  if (!k) inhalt = html`<div class="blatt kasse-blatt" data-schluessel="kasse-laedt"><p>${t('kasse_laedt')}</p></div>`;
  else if (k.vorab !== undefined) inhalt = vorabBlock(k);
  else inhalt = uebersicht(k);
  return html`${roh(ansichtAuf('shop:kasse'))}<div class="shop-kopf"><h1 class="titelzeile">${t('kasse_titel')}</h1>
    <div class="knoepfe"><button type="button" class="knopf" data-tun="shop-liste">${ikon('arrow-left')}<span>${t('shop_zurueck')}</span></button></div></div>
    ${inhalt}</div>`;
}

// --- Submitting and paying -----------------------------------------------------------------

async function absenden(daten) {
  const k = S.shop.kasse;
  if (!k || k.vorab !== undefined || S.shop.sendet) return;
  S.shop.sendet = true;
  S.shop.kfehler = null;
  zeichne();
  let antwort;
  try {
    antwort = await rufe('kasse', {
      weg: '',
      felder: {
        p: formwert(k.p), stand: formwert(k.stand), einmal: formwert(k.einmal),
        verzicht: daten.get('verzicht') === '1' ? '1' : '',
      },
    });
  } catch (f) {
    S.shop.sendet = false;
    if (f && f.code === 'anmeldung') {
      A.abgelaufen();
      return;
    }
    // A fresh overview: a new single-use value and an empty tick box.
    ladeKasse(kfehler(f));
    return;
  }
  const a = antwort && typeof antwort === 'object' ? antwort : {};
  const z = {
    adresse: formwert(a.adresse), sitzung: formwert(a.sitzung), art: 'fenster', fensterOffen: true,
    beginn: dienste.jetzt(), geprueft: false, lange: false, zurueck: false,
  };
  S.shop.zahlung = z;
  S.fenster = { art: 'zahlung' };
  await fensterOeffnen(z);
  S.shop.sendet = false;
  zeichne();
  zahlungWarten(false);
}

// The payment window could not open: the dialog offers to try again, the browser, a check.
function fensterFehlt(z) {
  z.art = 'zu';
  z.fensterOffen = false;
  z.geprueft = true;
}

async function fensterOeffnen(z) {
  zeichne();
  try {
    await rufe('kasse_bezahlen', { adresse: z.adresse });
  } catch (f) {
    fensterFehlt(z);
    fehler(f);
  }
}

export function zahlungWarten(sofort) {
  uhrStoppen();
  const z = S.shop.zahlung;
  if (!z) return;
  if (dienste.jetzt() - z.beginn > HOECHSTENS) {
    z.lange = true;
    zeichne();
    return;
  }
  const ms = sofort ? SOFORT : z.art === 'fenster' ? FENSTER_TAKT : BROWSER_TAKT;
  zahlUhr = dienste.spaeter(() => {
    zahlUhr = null;
    zahlungPruefen();
  }, ms);
}

function bezahlt(z, antwort) {
  S.shop.zahlung = null;
  uhrStoppen();
  if (S.fenster && S.fenster.art === 'zahlung') S.fenster = null;
  rufe('kasse_fenster', { aktion: 'zu' }).catch(() => {});
  const bestellungen = Array.isArray(antwort.bestellungen) ? antwort.bestellungen : [];
  const gekauft = new Set(bestellungen
    .map((b) => (b && b.posten && typeof b.posten === 'object' ? b.posten.produkt : null))
    .filter((id) => id !== undefined && id !== null).map(String));
  A.korbSpeichern(S.shop.korb.filter((id) => !gekauft.has(id)));
  S.shop.danke = { ...antwort, bestellungen, sitzung: z.sitzung, beginn: dienste.jetzt() };
  S.shop.seite = 'danke';
  S.shop.kasse = null;
  S.ansicht = 'shop';
  zeichne();
  nachOben();
  A.dankeWarten();
}

export async function zahlungPruefen() {
  const z = S.shop.zahlung;
  if (!z) return;
  let antwort = null;
  try {
    antwort = await rufe('kasse', { weg: 'sitzung/' + z.sitzung });
  } catch (f) {
    if (f && f.code === 'anmeldung') {
      if (S.shop.zahlung === z) S.shop.zahlung = null;
      A.abgelaufen();
      return;
    }
    // Not paid yet, as far as the page knows; the next question follows.
  }
  if (S.shop.zahlung !== z) return;
  if (antwort && typeof antwort === 'object' && antwort.bezahlt === true) {
    bezahlt(z, antwort);
    return;
  }
  if (z.art === 'zu') z.geprueft = true;
  zeichne();
  zahlungWarten(false);
}

export function zahlungEnde(meldung) {
  uhrStoppen();
  S.shop.zahlung = null;
  if (S.fenster && S.fenster.art === 'zahlung') S.fenster = null;
  S.shop.sendet = false;
  rufe('kasse_fenster', { aktion: 'zu' }).catch(() => {});
  if (meldung) melde(meldung);
  ladeKasse();
}

// --- The payment window's events -----------------------------------------------------------

function kasseZurueck(rueck) {
  const z = S.shop.zahlung;
  if (!z) return;
  z.zurueck = true;
  z.fensterOffen = false;
  if (rueck && rueck.abbruch === true) {
    zahlungEnde(t('zahlung_abgebrochen'));
    return;
  }
  zeichne();
  zahlungWarten(true);
}

function kasseExtern() {
  const z = S.shop.zahlung;
  if (!z) return;
  z.art = 'browser';
  zeichne();
  zahlungWarten(false);
}

function kasseFenster() {
  const z = S.shop.zahlung;
  if (!z || z.zurueck) return;
  z.fensterOffen = false;
  if (z.art === 'fenster') {
    z.art = 'zu';
    z.geprueft = false;
  }
  zeichne();
  zahlungWarten(true);
}

// --- The dialog "zahlung" ------------------------------------------------------------------

function zahlungKoerper() {
  const z = S.shop.zahlung;
  if (!z) return html`<h2>${t('zahlung_titel')}</h2>`;
  const zuGeprueft = z.art === 'zu' && z.geprueft;
  let satz;
  if (z.art === 'browser') satz = t('zahlung_browser_text');
  else if (z.art === 'zu') satz = z.geprueft ? t('zahlung_zu_text') : t('zahlung_pruefe');
  else satz = t('zahlung_fenster_text');
  const knopf = (tun, inhalt, klasse = '') => html`<button type="button" class="knopf ${klasse}" data-tun="${tun}">${inhalt}</button>`;
  const knoepfe = [];
  if (z.fensterOffen) knoepfe.push(knopf('kasse-vorn', t('zahlung_vorn')));
  if (!z.fensterOffen && zuGeprueft) knoepfe.push(knopf('kasse-neu', t('zahlung_neu'), 'knopf-dunkel'));
  if (z.art !== 'browser') knoepfe.push(knopf('kasse-browser', t('zahlung_browser')));
  if (z.art !== 'fenster' || z.lange) knoepfe.push(knopf('kasse-pruefen', t('zahlung_pruefen')));
  knoepfe.push(knopf('kasse-abbrechen', zuGeprueft ? t('zahlung_zurueck_kasse') : t('abbrechen')));
  return html`<h2>${t('zahlung_titel')}</h2>
    <div class="warten zahlung-stand">${zuGeprueft ? ikon('info-circle', 'zahlung-info') : html`<span class="kreisel" aria-hidden="true"></span>`}<p role="status">${satz}</p></div>
    ${z.lange ? html`<p class="warnung">${t('zahlung_lange')}</p>` : ''}
    <div class="knoepfe zahlung-knoepfe">${knoepfe}</div>`;
}

// --- An account change ---------------------------------------------------------------------

export function shopKontoLeeren() {
  if (S.shop.zahlung) rufe('kasse_fenster', { aktion: 'zu' }).catch(() => {});
  uhrStoppen();
  ladung++;
  Object.assign(S.shop, {
    kasse: null, kfehler: null, zahlung: null, danke: null, bestellungen: null, bestellung: null, sendet: false,
  });
  if (S.shop.seite !== 'liste' && S.shop.seite !== 'detail') S.shop.seite = 'liste';
  if (S.fenster && S.fenster.art === 'zahlung') S.fenster = null;
}

export default {
  name: 'kasse',
  tun: {
    'kasse-vorn'() {
      rufe('kasse_fenster', { aktion: 'vorn' }).catch(() => {});
    },
    async 'kasse-browser'() {
      const z = S.shop.zahlung;
      if (!z) return;
      z.art = 'browser';
      z.fensterOffen = false;
      zeichne();
      try {
        await rufe('kasse_im_browser', { adresse: z.adresse });
      } catch (f) {
        fensterFehlt(z);
        zeichne();
        fehler(f);
      }
      zahlungWarten(true);
    },
    async 'kasse-neu'() {
      const z = S.shop.zahlung;
      if (!z) return;
      z.art = 'fenster';
      z.fensterOffen = true;
      z.geprueft = false;
      // A new window: its own closing counts again.
      z.zurueck = false;
      await fensterOeffnen(z);
      zeichne();
      zahlungWarten(false);
    },
    'kasse-pruefen'() {
      const z = S.shop.zahlung;
      if (!z) return;
      z.lange = false;
      z.beginn = dienste.jetzt();
      zeichne();
      zahlungWarten(true);
    },
    'kasse-abbrechen'() {
      zahlungEnde();
    },
  },
  formulare: { kasse: (daten) => absenden(daten) },
  fenster: { zahlung: zahlungKoerper },
  bietet: {
    ladeKasse, kasseSeite, kfehler, shopKontoLeeren, kasseZurueck, kasseExtern, kasseFenster,
    kasseUhrStoppen: uhrStoppen,
  },
};
