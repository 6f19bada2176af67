// Support tickets: for now what the side bar shows of them.
import { S } from '../zustand.js';

// A ticket row has an unread staff reply once the memory of read replies is loaded.
function ungelesen(zeile) {
  const gelesen = S.support.gelesen;
  if (!gelesen || !zeile.letzte_antwort) return false;
  const gesehen = Object.hasOwn(gelesen, zeile.id) ? gelesen[zeile.id] : 0;
  return zeile.letzte_antwort > (gesehen || 0);
}

export function supportNeu() {
  return (S.support.liste || []).filter(ungelesen).length;
}

export default {
  name: 'support',
  bietet: { supportNeu },
};
