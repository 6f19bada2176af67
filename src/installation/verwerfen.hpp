// Discarding a paused or failed job: what it copied into the game folder goes again (by the
// uninstall's keep rules, with the backups put back), and its folder and records are deleted.
#pragma once

#include <cstdint>

#include "installation/ablage.hpp"

namespace tarnwick {

class App;
struct Kern;

// Undoes the job's copy as its journal lists it, except the paths that the installed record
// of the same content lists for that game folder (they belong to the installed version, as do
// its backups and extras); without an installed record the backup and extras folders go too.
// Then the package, the job's files, journal and record, and the job folder. Every failure is
// ignored, except that backups another content still needs are never deleted with the folder.
void auftrag_verwerfen(const Ablage& ablage, const Auftrag& auftrag);

// The command `verwerfen`: "laeuft_noch" while a job of `karte` is registered; holds the
// content like a job while it works, so that no job of it starts meanwhile; discards the saved
// job if there is one, drops its last report and emits "auftrag_fertig" {karte, verworfen}.
void verwerfen(App& app, Kern& kern, std::uint64_t karte);

}  // namespace tarnwick
