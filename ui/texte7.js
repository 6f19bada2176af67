// Text tables of the front end: the update of openOMSI and its notice in the library.
'use strict';
Object.assign(TEXTE.de, {});
Object.assign(TEXTE.en, {});
