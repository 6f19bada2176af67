// The library: for now the view of a signed out user, which the account draws.
import { S } from '../zustand.js';
import { ansichtAuf, html, roh } from '../grundlagen.js';
import { A } from '../anschluesse.js';

export function zeichneBibliothek() {
  return html`${roh(ansichtAuf('bibliothek'))}</div>${roh(S.angemeldet ? '' : A.abgemeldetBlock())}`;
}

export default {
  name: 'bibliothek',
  ansichten: { bibliothek: zeichneBibliothek },
};
