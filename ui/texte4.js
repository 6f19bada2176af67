// Text tables of the front end: support tickets, the documents and images of the detail page.
'use strict';
Object.assign(TEXTE.de, {
  sup_titel: 'Support',
  sup_neue_antwort: 'Neue Antwort',
});
Object.assign(TEXTE.en, {
  sup_titel: 'Support',
  sup_neue_antwort: 'New reply',
});
