#include "installation/pruefsumme.hpp"

#include <memory>

#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace {

constexpr std::size_t block = 1 << 20;

}  // namespace

Blake3::Blake3() { blake3_hasher_init(&hasher_); }

void Blake3::aufnehmen(std::string_view bytes) { blake3_hasher_update(&hasher_, bytes.data(), bytes.size()); }

std::string Blake3::text() const {
    static constexpr char ziffern[] = "0123456789abcdef";
    std::uint8_t digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher_, digest, sizeof digest);
    std::string aus;
    aus.reserve(2 * sizeof digest);
    for (std::uint8_t b : digest) {
        aus += ziffern[b >> 4];
        aus += ziffern[b & 0xF];
    }
    return aus;
}

std::string pruefsumme_text(std::string_view bytes) {
    Blake3 h;
    h.aufnehmen(bytes);
    return h.text();
}

Pruefsumme datei_pruefsumme(const std::filesystem::path& pfad, std::error_code& fehler) {
    auto datei = plattform::Lesedatei::oeffnen(pfad, fehler);
    if (!datei) return {};
    // Not zero-filled: a small file touches only the bytes it reads.
    auto puffer = std::make_unique_for_overwrite<char[]>(block);
    Blake3 h;
    std::uint64_t groesse = 0;
    for (;;) {
        std::size_t n = datei->lesen(puffer.get(), block, fehler);
        if (fehler) {
            // Windows reports the writer's end of a pipe as an error, not as the end.
            if (fehler == std::errc::broken_pipe) break;
            return {};
        }
        if (n == 0) break;
        h.aufnehmen(std::string_view(puffer.get(), n));
        groesse += n;
    }
    fehler.clear();
    return {h.text(), groesse};
}

}  // namespace tarnwick
