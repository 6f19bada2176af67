// Text tables of the front end: the search for existing installations and their takeover.
'use strict';
Object.assign(TEXTE.de, {});
Object.assign(TEXTE.en, {});
