// Ticket attachments: the kinds a support attachment may have, and the download of an
// attachment of a ticket entry into the temporary attachments folder, opened with the
// program the system assigns to its kind.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "kanal/befehle.hpp"

namespace tarnwick {

struct Kern;

// The kinds (file-name extensions) of support attachments, in the order the file dialog
// lists them.
inline constexpr std::string_view ANHANG_ENDUNGEN[] = {"pdf", "jpg", "jpeg", "png", "txt", "doc", "docx",
                                                       "odt", "rtf", "xls", "xlsx", "ods", "csv", "log"};

// Whether `kennung` is an attachment's identifier: exactly 32 hex digits of either case.
bool anhang_kennung_gueltig(std::string_view kennung);

// The request of one member: the reply for the given language, token and kennung.
using Anhanganfrage = std::function<json(std::string_view sprache, const std::string& token, std::string_view kennung)>;

// The common operation of both attachment commands: checks the kennung (Fehler "unbekannt",
// nothing sent), needs a token ("anmeldung"), asks the server, forgets the sign-in on
// "anmeldung", accepts only the member's kinds (lower-cased; "unbekannt", nothing written),
// decodes the Base64 ("server"), writes "<kennung>.<kind>" ("log" stored as "txt") into the
// attachments folder ("datei") and opens it ("oeffnen"; the file stays).
void anhang_laden(Kern& kern, std::string_view kennung, const Anhanganfrage& anfrage,
                  std::span<const std::string_view> erlaubt);

// The customer's own tickets: GET "support/anhang/<kennung>", every kind of support
// attachments.
void support_anhang(Kern& kern, const std::string& kennung);

// `support_anhang`.
std::vector<Befehl> anhang_befehle();

}  // namespace tarnwick
