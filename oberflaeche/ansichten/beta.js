// Beta reports: for now whether the side bar shows their entry.
import { S } from '../zustand.js';

export function darfBeta() {
  return Boolean(S.angemeldet && S.konto && S.konto.beta);
}

export default {
  name: 'beta',
  bietet: { darfBeta },
};
