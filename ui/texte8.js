// Text tables of the front end: the two start buttons of the side bar.
'use strict';
Object.assign(TEXTE.de, {});
Object.assign(TEXTE.en, {});
