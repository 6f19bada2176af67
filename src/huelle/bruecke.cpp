#include "huelle/bruecke.hpp"

namespace tarnwick {

const char* const BRUECKE_SKRIPT = R"js((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.huelle;
  if (!handler || window.huelle) return;
  const senden = handler.postMessage.bind(handler);

  // Answers come as one letter and a text: "o" success, "f" Fehler or "t" the dispatcher's
  // text, each as JSON; "b" bytes as base64.
  const antwort = (w) => {
    if (w[0] === 'b') {
      if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(w.slice(1));
      const s = atob(w.slice(1));
      const b = new Uint8Array(s.length);
      for (let i = 0; i < s.length; i++) b[i] = s.charCodeAt(i);
      return b;
    }
    const wert = JSON.parse(w.slice(1));
    if (w[0] === 'o') return wert;
    throw wert;
  };
  const istBytes = (x) => x instanceof ArrayBuffer || ArrayBuffer.isView(x);
  const alsBytes = (x) => x instanceof ArrayBuffer ? new Uint8Array(x) : new Uint8Array(x.buffer, x.byteOffset, x.byteLength);
  // Typed arrays do not survive the message's serialisation: bytes travel as base64.
  const base64 = (b) => {
    if (typeof b.toBase64 === 'function') return b.toBase64();
    let s = '';
    for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
    return btoa(s);
  };

  const befehl = (name, argumente) => {
    const nachricht = { art: 'befehl', name: String(name) };
    if (istBytes(argumente)) nachricht.bytes = base64(alsBytes(argumente));
    else nachricht.json = JSON.stringify(argumente === undefined ? {} : argumente) ?? 'null';
    return senden(nachricht).then(antwort);
  };
  const operation = (name) => senden({ art: 'operation', name }).then(antwort);

  const hoerer = new Map();
  const hoeren = (name, handler) => {
    if (typeof handler !== 'function') throw new TypeError('handler');
    let menge = hoerer.get(name);
    if (!menge) hoerer.set(name, menge = new Set());
    const eintrag = (wert) => handler(wert);
    menge.add(eintrag);
    return () => { menge.delete(eintrag); };
  };
  Object.defineProperty(window, '__huelleEreignis', {
    value: (name, text) => {
      const menge = hoerer.get(name);
      if (!menge || menge.size === 0) return;
      const wert = JSON.parse(text);
      for (const h of [...menge]) {
        try { h(wert); } catch (e) { console.error(e); }
      }
    },
  });

  const fenster = Object.freeze({
    istMaximiert: () => operation('fenster.ist_maximiert'),
    minimieren: () => operation('fenster.minimieren'),
    maximierenUmschalten: () => operation('fenster.maximieren_umschalten'),
    schliessen: () => operation('fenster.schliessen'),
  });
  Object.defineProperty(window, 'huelle', {
    enumerable: true,
    value: Object.freeze({ befehl, hoeren, fenster: () => fenster }),
  });

  // Drag regions: only a press on the marked element itself, not on a control inside it.
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute('data-fenster-ziehen')) return;
    operation(e.detail === 2 ? 'fenster.doppelklick_maximieren' : 'fenster.ziehen').catch(() => {});
  }, true);
})();
)js";

}  // namespace tarnwick
