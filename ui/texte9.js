// Text tables of the front end: beta reports.
'use strict';
Object.assign(TEXTE.de, {});
Object.assign(TEXTE.en, {});
