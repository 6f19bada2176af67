// The package's download into the job folder: streamed into "paket.zip.teil", resumed from
// what is on disk by a byte range tied to the stored entity tag, retried with growing
// pauses, the address renewed through the preparation when the server refuses it, and
// renamed to "paket.zip" only once its size is known and reached.
#pragma once

#include <atomic>
#include <string>

#include "installation/auftrag.hpp"

namespace tarnwick {

inline constexpr int LADEN_WIEDERHOLUNGEN = 6;  // the seventh failure ends the step
inline constexpr int ADRESSE_ERNEUERUNGEN = 2;  // the third refusal ends it

// Downloads the package of the job (its record's `schritt` is "laden") from `adresse` and
// leaves it complete as "paket.zip" in the job folder. The record learns `gesamt_zip` and
// `etag` and is saved at every reply that starts a transfer and when a cancel is noticed;
// progress goes to the reporter at most every 200 ms. A reply counts as the whole package
// only when its bytes reach the size it or the record states: a 206 that does not continue
// the part file is not appended, a body that comes short, breaks or stalls is resumed, and
// one that runs past the size is stopped there and its part file dropped.
// Throws "abgebrochen", "netz" (the seventh failure to get a reply: its text; the seventh
// broken or short transfer: empty), "paket_abruf" (the third 401, 403 or 404, a seventh other
// status, "416" for a seventh 416, "206" for a seventh 206 from elsewhere), "datei" (the part
// file or the rename), the preparation's Fehler, and those of saving the record. The part
// file stays on every failure.
void paket_laden(Auftrag& auftrag, const AuftragUmgebung& umgebung, std::string adresse,
                 const std::atomic<bool>& abbruch, const Fortschritt& fortschritt);

}  // namespace tarnwick
