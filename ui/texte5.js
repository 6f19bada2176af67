// Text tables of the front end: shop, cart, checkout, payment, orders; rows of tiles and their
// search; the window buttons; the launcher update.
'use strict';
Object.assign(TEXTE.de, {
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
  shop_titel: 'Shop',
  korb_titel: 'Cart',

  fenster_min: 'Minimize',
  fenster_max: 'Maximize',
  fenster_wieder: 'Restore',
  fenster_zu: 'Close',

  ein_version: 'Version {v}',
  upd_menue: 'Install update to {v}',
});
