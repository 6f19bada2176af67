// The views of the page, in the order in which they join it: a view joins by being listed here.
import konto from './ansichten/konto.js';
import bibliothek from './ansichten/bibliothek.js';
import einstellungen from './ansichten/einstellungen.js';
import support from './ansichten/support.js';
import beta from './ansichten/beta.js';
import spiel from './ansichten/spiel.js';
import shop from './ansichten/shop.js';
import kasse from './ansichten/kasse.js';
import bestellungen from './ansichten/bestellungen.js';
import vorhanden from './ansichten/vorhanden.js';
import openomsi from './ansichten/openomsi.js';
import update from './ansichten/update.js';
import admin from './ansichten/admin.js';
import direkt from './ansichten/direkt.js';

export default [konto, bibliothek, einstellungen, support, beta, spiel, shop, kasse, bestellungen, vorhanden, openomsi, update, admin, direkt];
