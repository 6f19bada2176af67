// The package before its download: the server's preparation, which ends in the package's
// address, and the remote archive's directory, read from the file's tail with byte ranges
// (also in the ZIP64 form) without downloading the package, for its size and unpacked size.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "installation/auftrag.hpp"

namespace tarnwick {

class HttpKlient;   // server/api.hpp
struct HttpAntwort;

inline constexpr std::uint64_t PAKET_ENDSTUECK = 131072;          // the tail: "bytes=-131072"
inline constexpr std::uint64_t VERZEICHNIS_GRENZE = 0x20000000;   // 512 MiB of directory at most
inline constexpr Dauer VORBEREITUNG_TAKT = std::chrono::milliseconds(1200);
// A package transfer has no overall limit, but one that brings nothing for this long is
// over (and a retry may follow).
inline constexpr Dauer PAKET_STILLSTAND = std::chrono::seconds(30);

// Whether the server's package address may be fetched: https, or in test mode http to
// 127.0.0.1.
bool paket_adresse_erlaubt(std::string_view adresse);

// Asks the server to prepare the package of `kauf` until it is ready, reporting its
// percentage while the job is in "vorbereiten", polling every 1.2 s on the environment's
// clock, then asks for the address. Throws the server client's Fehler ("netz", "server",
// "anmeldung", the server's own codes), "abgebrochen", or "paket_abruf" with the text
// "Adresse nicht erlaubt" for an address that fails paket_adresse_erlaubt.
std::string paket_vorbereiten(Auftrag& auftrag, const AuftragUmgebung& umgebung, const std::atomic<bool>& abbruch,
                              const Fortschritt& fortschritt);

// A piece of the remote file: its bytes and where they lie.
struct Paketstueck {
    std::string daten;
    std::uint64_t anfang = 0;  // the file position of the first byte of `daten`
    std::uint64_t gesamt = 0;  // the size of the whole file
};

// Content-Range as the download reads it: "bytes " (repeated) removed, the number before
// the first "-" the start, the one after "/" the size, each 0 when it is no unsigned
// decimal (an optional "+"); none when the value is not visible ASCII.
struct Inhaltsbereich {
    std::uint64_t anfang = 0;
    std::uint64_t gesamt = 0;
};
std::optional<Inhaltsbereich> inhaltsbereich_lesen(std::string_view wert);
// The reply's Content-Length when it is an unsigned decimal.
std::optional<std::uint64_t> genaue_laenge(const HttpAntwort& antwort);
// Whether a header value may be taken as text: tab and 0x20 to 0x7E only.
bool sichtbares_ascii(std::string_view wert);

// One range request ("bytes=-n" or "bytes=a-b"): GET without the device token, no time limit
// but the stall limit. Of the body only the asked range is kept, wherever the server put it:
// a server that ignores the range and sends the whole file costs its transfer, not memory.
// `gesamt` comes from Content-Range, else from the exact length, else the body's length.
// Throws "netz" (no reply, a broken or stalled body), "paket_abruf" "Status <n>" (not 200 or
// 206), "abgebrochen".
Paketstueck paket_abrufen(const HttpKlient& client, const std::string& adresse, const std::string& bereich,
                          const std::atomic<bool>* abbruch = nullptr);

// Reads the remote archive's directory and sets the record's `gesamt_zip` (the file's size)
// and `entpackt_gesamt` (the sum of its files' uncompressed sizes). Throws paket_abrufen's
// Fehler or "paket_format" (no end record, a broken ZIP64 record, a directory out of range
// or without files); the record is then unchanged.
void paket_verzeichnis_lesen(Auftrag& auftrag, const HttpKlient& client, const std::string& adresse,
                             const std::atomic<bool>* abbruch = nullptr);

// Where the end record puts the directory, or where the ZIP64 end record lies.
struct ZipVerzeichnisort {
    std::uint64_t offset = 0;
    std::uint64_t groesse = 0;
    bool operator==(const ZipVerzeichnisort&) const = default;
};
struct Zip64Ende {
    std::uint64_t offset = 0;
    bool operator==(const Zip64Ende&) const = default;
};
using ZipEnde = std::variant<ZipVerzeichnisort, Zip64Ende>;

// The end record in the tail: at its end, else the last one searching backwards; none when
// there is none or its ZIP64 form lacks the locator.
std::optional<ZipEnde> zip_ende_finden(std::string_view ende);

struct ZipEintrag {
    std::string name;  // invalid UTF-8 as U+FFFD, "\" as "/"
    std::uint64_t groesse = 0;
    std::uint64_t gepackt = 0;
    bool operator==(const ZipEintrag&) const = default;
};

// The files of the directory (folders left out), up to the first header that is not one or
// does not fit.
std::vector<ZipEintrag> zip_verzeichnis_lesen(std::string_view verzeichnis);

// The bytes [offset, offset + laenge) when they lie wholly inside the piece.
std::optional<std::string_view> paket_ausschnitt(std::uint64_t anfang, std::string_view daten, std::uint64_t offset,
                                                 std::uint64_t laenge);

// The unsigned 64-bit little-endian number at `stelle`; 0 when its bytes do not all lie in
// `daten`.
std::uint64_t zahl64_lesen(std::string_view daten, std::size_t stelle);

}  // namespace tarnwick
