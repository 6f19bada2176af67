// Text tables of the front end: openOMSI.
'use strict';
Object.assign(TEXTE.de, {});
Object.assign(TEXTE.en, {});
