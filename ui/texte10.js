// Text tables of the front end: the direct start.
'use strict';
Object.assign(TEXTE.de, {});
Object.assign(TEXTE.en, {});
