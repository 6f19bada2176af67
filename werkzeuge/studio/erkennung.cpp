/*
 * Answers a posted salt with one block of fingerprints for the files of a requested version.
 * erkennung_einrichten keeps the versions and registers a handler per language, which checks
 * token, salt and version number in that order. erkennung_eintraege then hashes each file's path
 * and content into one record, using the helpers above it, and encodes all records together.
 */
#include "erkennung.hpp"

#include <cstdio>
#include <memory>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <zlib.h>

namespace studio {
namespace {

// Keeps the first 8 of the digest's 32 bytes. They are raw and may contain zeros, hence the
// explicit length.
std::string schluessel(std::string daten) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(daten.data()), daten.size(), d);
    return std::string(reinterpret_cast<const char*>(d), 8);
}

// Full Unicode lower case, as the launcher compares paths.
std::string klein(const std::string& pfad) {
    std::string aus;
    icu::UnicodeString::fromUTF8(pfad).toLower(icu::Locale::getRoot()).toUTF8String(aus);
    return aus;
}

// The fixed width keeps leading zeros; eight digits and the terminator fill the buffer exactly.
std::string crc_hex(const std::string& daten) {
    const unsigned long crc = crc32_z(0, reinterpret_cast<const Bytef*>(daten.data()), daten.size());
    char text[9];
    std::snprintf(text, sizeof text, "%08lx", crc);
    return text;
}

}  // namespace

std::string erkennung_eintraege(const std::string& salz, const Spieldateien& dateien, const Erkennungsmarken& marken) {
    std::string bytes;
    for (const auto& [pfad, inhalt] : dateien) {
        const std::string k = klein(pfad);
        bytes += schluessel(salz + marken.pfad + k);
        // The zero bytes keep path, size and checksum apart, so digits at the end of a path cannot
        // run into the size.
        bytes += schluessel(salz + marken.inhalt + k + std::string(1, '\0') + std::to_string(inhalt.size()) +
                            std::string(1, '\0') + crc_hex(inhalt));
    }
    // Four characters for every three bytes begun, plus the terminator that EVP_EncodeBlock
    // writes: one record of 16 bytes gives 24 + 1. The resize below drops the terminator.
    std::string aus(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(aus.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    aus.resize(static_cast<std::size_t>(n));
    return aus;
}

void erkennung_einrichten(Server& server, std::map<std::uint64_t, Spieldateien> versionen,
                          std::function<bool(const std::string&)> angemeldet, Erkennungsmarken marken) {
    // The handlers share one constant copy and just read it, so no lock is needed.
    auto liste = std::make_shared<const std::map<std::uint64_t, Spieldateien>>(std::move(versionen));
    for (std::string sprache : {"", "/en"}) {
        const std::string praefix = sprache + "/konto/api/erkennung/";
        server.setze_praefix("POST", praefix, [=](const Anfrage& a) {
            if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            const std::string salz = a.parameterwert("salz");
            if (salz.empty()) return Antwort::fehler("eingabe", "", 400);
            const std::string rest = a.pfad.substr(praefix.size());
            std::uint64_t karte = 0;
            // stoull throws for text without a number and for overflow; `ende` catches trailing
            // characters as in "12x".
            try {
                std::size_t ende = 0;
                karte = std::stoull(rest, &ende);
                if (ende != rest.size()) return Antwort::fehler("unbekannt", "", 404);
            } catch (...) {
                return Antwort::fehler("unbekannt", "", 404);
            }
            const auto it = liste->find(karte);
            if (it == liste->end()) return Antwort::fehler("unbekannt", "", 404);
            return Antwort::ok({{"salz", salz}, {"eintraege", erkennung_eintraege(salz, it->second, marken)}});
        });
    }
}

}  // namespace studio
