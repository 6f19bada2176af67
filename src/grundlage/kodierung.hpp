// Decoding of reply bodies to UTF-8 text by the Encoding Standard: its label table, byte-order
// mark sniffing and its own decoder for every encoding it names, with U+FFFD where it puts them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The encoding's name for a label ("latin1" -> "windows-1252", " UTF8 " -> "UTF-8"), or none
// for an unknown label. Surrounding ASCII white space and letter case do not count.
std::optional<std::string> kodierung_fuer_label(std::string_view label);

// The "charset" parameter of a Content-Type value (the first one), or none when the value is not
// plain visible ASCII, is no media type or names no charset.
std::optional<std::string> zeichensatz_aus_typ(std::string_view inhaltstyp);

// Decodes `bytes` in the named encoding (a name of `kodierung_fuer_label`) by the Standard's
// decoder, without looking at a byte-order mark; malformed sequences become U+FFFD exactly where
// the Standard puts them. An unknown name decodes as UTF-8.
std::string dekodieren(std::string_view bytes, std::string_view kodierung);

// A reply body as text: a byte-order mark at the start wins and is dropped; else the charset
// of `inhaltstyp` (none: no Content-Type header); else UTF-8.
std::string antworttext(std::string_view bytes, const std::optional<std::string>& inhaltstyp);

}  // namespace tarnwick
