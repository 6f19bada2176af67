// The front end's program, bundled into the one app.js that the page loads: the listed views
// put into the frame, the listeners registered and the start-up begun.
import * as schnittstelle from './schnittstelle.js';
import * as zustand from './zustand.js';
import * as grundlagen from './grundlagen.js';
import * as texte from './texte.js';
import * as zeichnen from './zeichnen.js';
import * as anschluesse from './anschluesse.js';
import * as dialoge from './dialoge.js';
import * as rahmen from './rahmen.js';
import * as eingabe from './eingabe.js';
import * as start from './start.js';
import ansichten from './ansichten.js';

start.starten(ansichten, {
  schnittstelle, zustand, grundlagen, texte, zeichnen, anschluesse, dialoge, rahmen, eingabe, start,
  ansichten,
});
