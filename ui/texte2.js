// Text tables of the front end: versions and the change of version, categories, counts of the
// file check and of a repair, the staff area, the light and dark design, errors of the staff
// area and of the protected records.
'use strict';
Object.assign(TEXTE.de, {
  f_schutz: 'Die geschützten Daten ließen sich nicht lesen oder schreiben.',
  version: 'Version {v}',
  f_karte: 'Karten',
  f_erweiterung: 'Erweiterungen',
  f_sonstiges: 'Sonstiges',
  pruef_kaputt: 'Von {dateien} Dateien fehlen {fehlend} und {veraendert} sind verändert.',
  fertig_repariert_n: '{n} Dateien sind repariert.',
  admin: 'Verwaltung',

  design: 'Darstellung',
  design_hell: 'Helles Design',
  design_dunkel: 'Dunkles Design',
  design_hell_kurz: 'Hell',
  design_dunkel_kurz: 'Dunkel',
});
Object.assign(TEXTE.en, {
  f_schutz: 'The protected records could not be read or written.',
  version: 'Version {v}',
  f_karte: 'Maps',
  f_erweiterung: 'Extensions',
  f_sonstiges: 'Other',
  pruef_kaputt: 'Of {dateien} files, {fehlend} are missing and {veraendert} are changed.',
  fertig_repariert_n: '{n} files are repaired.',
  admin: 'Administration',

  design: 'Appearance',
  design_hell: 'Light design',
  design_dunkel: 'Dark design',
  design_hell_kurz: 'Light',
  design_dunkel_kurz: 'Dark',
});
