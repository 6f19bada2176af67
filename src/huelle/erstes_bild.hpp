// The page script of the start-up benchmark (bench/start), shared by the launcher's main view (in test mode)
// and the bare window it is measured against: once the centre holds a view (`#haupt >
// .ansicht`), it waits for the frame that shows it to be painted (the second animation frame)
// and posts the wall clock time in milliseconds to the message handler "erstesBild".
#pragma once

namespace tarnwick {

inline constexpr const char* ERSTES_BILD_SKRIPT = R"JS((() => {
  const melden = () => requestAnimationFrame(() => requestAnimationFrame(() =>
    window.webkit.messageHandlers.erstesBild.postMessage(Date.now())));
  const da = () => document.querySelector('#haupt > .ansicht');
  const beobachter = new MutationObserver(() => {
    if (!da()) return;
    beobachter.disconnect();
    melden();
  });
  beobachter.observe(document, { childList: true, subtree: true });
})();)JS";

}  // namespace tarnwick
