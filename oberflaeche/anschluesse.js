// The joins between the frame and the views, and between one view and another: each entry is
// a function that a view offers under the name that the frame and the other views call it by
// (its `bietet`, laid in here by the start-up). A view never imports another view; it calls
// `A.name()`. Until the view that offers a join is listed, the join does nothing and draws
// nothing, and answers as given here.

const nichts = () => {};
const fertig = () => Promise.resolve();
const leer = () => '';
const nein = () => false;

export const A = {
  // Account.
  abgelaufen: nichts,
  abgemeldetBlock: leer,
  darfDiscord: nein,
  istAdmin: nein,
  kontoBereich: leer,
  ladeKatalog: fertig,
  ladeKonto: () => Promise.resolve(false),
  links: () => ({}),
  neuLaden: fertig,

  // Library and installation jobs. The shop reuses the library's rows of tiles
  // (`reihenSeite(art, produkte, kachel, suche)`), its hero picture (`heldBild(adresse)`), its
  // facts table (`technik(katalogEintrag)`) and its picture grid (`galerie(bilder)`).
  auftragFertig: nichts,
  auftragMeldung: nichts,
  bildListe: () => [],
  galerie: leer,
  heldBild: leer,
  ladeBibliothek: fertig,
  // The library grouped into products {schluessel, titel, versionen}, a product's title and a
  // version's name.
  produkte: () => [],
  pruefungFortschritt: nichts,
  reihenSeite: leer,
  technik: leer,
  titel: leer,
  vname: leer,

  // Game integration: the start buttons, the end of a started OMSI 2 and the search for
  // existing installations.
  omsiEnde: nichts,
  spielGrund: leer,
  spielKnopf: () => ({ zustand: 'grau', grund: null }),
  spielStandLaden: fertig,
  startKnoepfe: leer,
  sucheFortschritt: nichts,
  vorhandeneAbschnitt: leer,

  // openOMSI. `ooBanner` is its notice above the library. `ooAktiv()` is the active
  // installation {ordner, version, quelle} or null, `ooSchalter()` the server's switch for the
  // add-on ({} when unknown), `ooStartFrei()` whether it allows the start, `ooStarten()` the
  // ordinary start with its messages.
  ooAbschnitt: leer,
  ooAktiv: () => null,
  ooBanner: leer,
  ooEnde: nichts,
  ooFortschritt: nichts,
  ooNeuesteStill: nichts,
  ooSchalter: () => ({}),
  ooStandLaden: fertig,
  ooStartFrei: () => true,
  ooStarten: fertig,
  // The add-on's start button inside the side bar's block of start buttons.
  ooStartKnopf: leer,

  // Direct start. `direktKnopf(eintrag)` is its button on the detail page of an installed map.
  direktEnde: nichts,
  direktKnopf: leer,
  direktWahl: nichts,

  // Shop and checkout. `korb()` is the cart's visible product ids, `korbSpeichern(liste)`
  // stores the whole cart; `kasseSeite()` and `bestellSeite()` draw the shop view's checkout
  // page and its pages of orders and thanks.
  bestellSeite: leer,
  dankeWarten: nichts,
  kasseExtern: nichts,
  kasseFenster: nichts,
  kasseSeite: leer,
  // The text of a failed checkout or order request: the server's own where it words it.
  kfehler: leer,
  // Stops the timer that waits for a payment's result.
  kasseUhrStoppen: nichts,
  kasseZurueck: nichts,
  korb: () => [],
  korbLaden: () => [],
  korbSpeichern: nichts,
  ladeKasse: nichts,
  shopAuf: nichts,
  // The pictures of the shop's detail product, for the picture viewer on the shop view.
  shopBilder: () => [],
  shopKontoLeeren: nichts,
  shopSpracheNeu: nichts,

  // Support, beta reports and the staff area.
  adminOeffnen: nichts,
  adminWebAbgleich: nichts,
  adminWebNachfuehren: nichts,
  betaLeeren: nichts,
  betaOeffnen: nichts,
  darfBeta: nein,
  gelesenLoeschen: nichts,
  ladeSupport: nichts,
  stufenTaste: nein,
  stufenZu: nichts,
  supportLeeren: nichts,
  supportNeu: () => 0,

  // Self-update.
  launcherAbschnitt: leer,
  // The update's banner above the library.
  updateBanner: leer,
  updateDa: () => null,
  updateFortschritt: nichts,
  updateSuchen: nichts,
};
