// `S`, the one state object of the page. Every view, dialog and handler reads and changes it in
// place, and every change ends with `zeichne`; the object itself is never replaced.

export const S = {
  sprache: 'de',
  ansicht: 'bibliothek',
  detail: null,
  start: null,
  konto: null,
  angemeldet: false,
  inhalte: [],
  geladen: false,
  offline: false,
  katalog: {},
  server: null,
  klappe: false,
  zahnrad: false,
  laedt: false,
  fenster: null,
  funde: null,
  update: null,
  eingeklappt: false,
  wahl: {},
  repariert: {},
  kontoZeit: 0,
  admin: {
    reiter: 'konten', meldung: null, fehler: null, liste: null, lq: '', kdetail: null,
    tickets: null, tstatus: '', tq: '', ticket: null, ich: '',
  },
  dunkel: false,
  support: {
    liste: null, grenzen: null, ticket: null, neu: null, dateien: [], fehler: null,
    gelesen: null, gemeldet: {},
  },
  suche: { bibliothek: '', shop: '' },
  shop: {
    preise: null, filter: 'alle', seite: 'liste', detail: null, korb: [], kasse: null,
    kfehler: null, sendet: false, laedt: false, zahlung: null, danke: null,
    bestellungen: null, bestellung: null, nachAnmeldung: false,
  },
  oo: {
    stand: null, phase: null, geladen: 0, gesamt: 0, fehler: null, fertig: null,
    fertigWeg: false, neueste: null, sucht: false,
  },
  ooServer: false,
  spiel: null,
  // The direct-start dialog of the last opening; replaced at each opening, kept after closing.
  direkt: null,
  // The beta area puts its initial state here when its view joins.
  beta: null,
};
