// Text tables of the front end: versions and the change of version, categories, counts of the
// file check and of a repair, the staff area, the light and dark design, errors of the staff
// area and of the protected records.
'use strict';
Object.assign(TEXTE.de, {
  admin: 'Verwaltung',

  design: 'Darstellung',
  design_hell: 'Helles Design',
  design_dunkel: 'Dunkles Design',
  design_hell_kurz: 'Hell',
  design_dunkel_kurz: 'Dunkel',
});
Object.assign(TEXTE.en, {
  admin: 'Administration',

  design: 'Appearance',
  design_hell: 'Light design',
  design_dunkel: 'Dark design',
  design_hell_kurz: 'Light',
  design_dunkel_kurz: 'Dark',
});
