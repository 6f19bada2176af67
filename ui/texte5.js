// Text tables of the front end: shop, cart, checkout, payment, orders; rows of tiles and their
// search; the window buttons; the launcher update.
'use strict';
Object.assign(TEXTE.de, {
  reihe_zurueck: 'Zurück blättern',
  reihe_vor: 'Weiter blättern',
  suche_platzhalter: 'Suchen',
  suche_nichts: 'Nichts gefunden.',
  shop_titel: 'Shop',
  korb_titel: 'Warenkorb',

  fenster_min: 'Minimieren',
  fenster_max: 'Maximieren',
  fenster_wieder: 'Wiederherstellen',
  fenster_zu: 'Schließen',

  ein_version: 'Version {v}',
  upd_menue: 'Update auf {v} installieren',
});
Object.assign(TEXTE.en, {
  reihe_zurueck: 'Scroll back',
  reihe_vor: 'Scroll on',
  suche_platzhalter: 'Search',
  suche_nichts: 'Nothing found.',
  shop_titel: 'Shop',
  korb_titel: 'Cart',

  fenster_min: 'Minimize',
  fenster_max: 'Maximize',
  fenster_wieder: 'Restore',
  fenster_zu: 'Close',

  ein_version: 'Version {v}',
  upd_menue: 'Install update to {v}',
});
