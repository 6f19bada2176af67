// Order documents: the invoices and the contract document of an order, fetched through the
// checkout API as Base64, checked to be a PDF and opened with the system's viewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kanal/befehle.hpp"

namespace tarnwick {

struct Kern;

// The largest order document that is stored (60 MiB).
inline constexpr std::size_t BELEG_GRENZE = 62914560;

// The request path below "kasse/" for a kind of document; none for an unknown kind.
std::optional<std::string> beleg_weg(std::string_view art, std::uint64_t kauf, std::uint64_t nr);

// The file name of a document: the server's suggestion with only ASCII letters, digits, "-",
// "_" and "." kept, when that has 5 to 119 bytes, ends in ".pdf" in any case and holds no
// ".."; else "Beleg_<kauf>.pdf".
std::string beleg_dateiname(std::string_view vorschlag, std::uint64_t kauf);

// Fetches the document, stores it in the temporary documents folder and opens it. Throws
// Fehler "unbekannt" (an unknown kind; nothing sent), "anmeldung" (no token; or the server's,
// after forgetting the sign-in), the request's Fehler, "server" (not Base64), "dokument" (no
// PDF of 4 bytes to 60 MiB), "datei" or "oeffnen" (the file stays).
void kasse_pdf(Kern& kern, std::uint64_t kauf, const std::string& art, std::optional<std::uint64_t> nr);

// `kasse_pdf`.
std::vector<Befehl> belege_befehle();

}  // namespace tarnwick
