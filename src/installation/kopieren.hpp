// The copy step: the unpacked game files move into the game folder, a file they replace is
// backed up first, the extras move into the data folder, and every file handled is written
// to the copy journal "auftraege/{karte}.liste" before it is acted on, so that a run that
// stops anywhere continues without deciding a file twice. The result is the record of the
// installed content, which the pipeline stores.
#pragma once

#include <atomic>
#include <filesystem>
#include <string_view>
#include <vector>

#include "grundlage/uhr.hpp"
#include "installation/ablage.hpp"
#include "installation/auftraege.hpp"

namespace tarnwick {

// Copies the unpack result for the job (of it: `karte`, `kauf`, `produkt`, `titel`,
// `version`, `omsi`, `zwischen`, `reparatur`, `vorhanden`). Reports the files handled within
// the job's step (the first at once, then at most every 200 ms of `uhr`, and once at the end
// unless it is a repair of an installed content) and stops before the next file once
// `abbruch` is set.
//
// Throws Fehler "kopieren" with the short description of the failure's kind when a game file
// cannot be moved into place, or when a folder on its way in the game folder is a link (it
// would lead the file out of the game folder); "datei" when a backup or an extra cannot be
// written; the journal's errors ("datei", "schutz"); "abgebrochen". Nothing is rolled back:
// the journal carries the next run on.
Manifest paket_kopieren(const Auftrag& auftrag, const Ablage& ablage, const std::vector<Entpackt>& entpackt,
                        const std::atomic<bool>& abbruch, const Fortschritt& fortschritt, Uhr& uhr);

}  // namespace tarnwick
