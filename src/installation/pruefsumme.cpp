#include "installation/pruefsumme.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>  // before the C header below, outside its extern "C"
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "plattform/dateisystem.hpp"

// The library's own compression and many-input routines (with its SIMD dispatch), for the
// subtrees that its public interface does not offer.
extern "C" {
#include <blake3_impl.h>
}

namespace tarnwick {
namespace {

constexpr std::size_t block = 1 << 20;

// The library learns the CPU's features on its first use and keeps them in a plain global,
// which threads hashing at once would each write. Every way in learns them here once first.
void cpu_merkmale_kennen() {
    [[maybe_unused]] static const bool einmal = (blake3_simd_degree(), true);
}

std::string hex(const std::uint8_t* bytes, std::size_t n) {
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string aus;
    aus.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        aus += ziffern[bytes[i] >> 4];
        aus += ziffern[bytes[i] & 0xF];
    }
    return aus;
}

Verkettung aus_worten(std::uint32_t cv[8]) {
    Verkettung aus;
    store_cv_words(aus.data(), cv);
    return aus;
}

// One chunk of at most 1 KiB, not the root.
Verkettung chunk(const std::uint8_t* bytes, std::size_t n, std::uint64_t zaehler) {
    std::uint32_t cv[8];
    std::memcpy(cv, IV, sizeof cv);
    const std::size_t bloecke = std::max<std::size_t>(1, (n + BLAKE3_BLOCK_LEN - 1) / BLAKE3_BLOCK_LEN);
    for (std::size_t b = 0; b < bloecke; ++b) {
        std::uint8_t puffer[BLAKE3_BLOCK_LEN] = {};
        const std::size_t laenge = std::min<std::size_t>(BLAKE3_BLOCK_LEN, n - b * BLAKE3_BLOCK_LEN);
        std::memcpy(puffer, bytes + b * BLAKE3_BLOCK_LEN, laenge);
        std::uint8_t flags = 0;
        if (b == 0) flags |= CHUNK_START;
        if (b + 1 == bloecke) flags |= CHUNK_END;
        blake3_compress_in_place(cv, puffer, static_cast<std::uint8_t>(laenge), zaehler, flags);
    }
    return aus_worten(cv);
}

Verkettung eltern(const Verkettung& links, const Verkettung& rechts, std::uint8_t flags = 0) {
    std::uint8_t puffer[BLAKE3_BLOCK_LEN];
    std::memcpy(puffer, links.data(), 32);
    std::memcpy(puffer + 32, rechts.data(), 32);
    std::uint32_t cv[8];
    std::memcpy(cv, IV, sizeof cv);
    blake3_compress_in_place(cv, puffer, BLAKE3_BLOCK_LEN, 0, static_cast<std::uint8_t>(PARENT | flags));
    return aus_worten(cv);
}

// The size of the left subtree of a node of `n` bytes (more than one chunk): the largest
// power of two of whole chunks that leaves at least one byte to the right.
std::uint64_t links_laenge(std::uint64_t n) {
    const std::uint64_t ganze = (n - 1) / BLAKE3_CHUNK_LEN;
    return std::bit_floor(ganze) * BLAKE3_CHUNK_LEN;
}

// A full subtree of a power of two of chunks: the chunks many at a time, then the levels of
// parents many at a time.
Verkettung voller_baum(const std::uint8_t* bytes, std::size_t n, std::uint64_t zaehler) {
    const std::size_t chunks = n / BLAKE3_CHUNK_LEN;
    std::vector<const std::uint8_t*> eingaben(chunks);
    for (std::size_t i = 0; i < chunks; ++i) eingaben[i] = bytes + i * BLAKE3_CHUNK_LEN;
    std::vector<std::uint8_t> cvs(chunks * 32);
    blake3_hash_many(eingaben.data(), chunks, BLAKE3_CHUNK_LEN / BLAKE3_BLOCK_LEN, IV, zaehler, true, 0, CHUNK_START,
                     CHUNK_END, cvs.data());
    for (std::size_t k = chunks; k > 1; k /= 2) {
        for (std::size_t i = 0; i < k / 2; ++i) eingaben[i] = cvs.data() + i * 64;
        std::vector<std::uint8_t> oben((k / 2) * 32);
        blake3_hash_many(eingaben.data(), k / 2, 1, IV, 0, false, PARENT, 0, 0, oben.data());
        cvs = std::move(oben);
    }
    Verkettung aus;
    std::memcpy(aus.data(), cvs.data(), 32);
    return aus;
}

Verkettung teilbaum(const std::uint8_t* bytes, std::size_t n, std::uint64_t zaehler) {
    if (n <= BLAKE3_CHUNK_LEN) return chunk(bytes, n, zaehler);
    if (n % BLAKE3_CHUNK_LEN == 0 && std::has_single_bit(n / BLAKE3_CHUNK_LEN)) return voller_baum(bytes, n, zaehler);
    const std::size_t links = links_laenge(n);
    return eltern(teilbaum(bytes, links, zaehler), teilbaum(bytes + links, n - links, zaehler + links / BLAKE3_CHUNK_LEN));
}

Verkettung knoten(const std::vector<Verkettung>& stuecke, std::uint64_t anfang, std::uint64_t n, std::size_t stueck,
                  std::uint8_t flags) {
    if (n <= stueck) return stuecke[anfang / stueck];
    const std::uint64_t links = links_laenge(n);
    return eltern(knoten(stuecke, anfang, links, stueck, 0), knoten(stuecke, anfang + links, n - links, stueck, 0),
                  flags);
}

}  // namespace

Blake3::Blake3() {
    cpu_merkmale_kennen();
    blake3_hasher_init(&hasher_);
}

void Blake3::aufnehmen(std::string_view bytes) { blake3_hasher_update(&hasher_, bytes.data(), bytes.size()); }

std::string Blake3::text() const {
    std::uint8_t digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher_, digest, sizeof digest);
    return hex(digest, sizeof digest);
}

std::string pruefsumme_text(std::string_view bytes) {
    Blake3 h;
    h.aufnehmen(bytes);
    return h.text();
}

Pruefsumme datei_pruefsumme(const std::filesystem::path& pfad, std::error_code& fehler) {
    // Not zero-filled: a small file touches only the bytes it reads.
    auto puffer = std::make_unique_for_overwrite<char[]>(block);
    return datei_pruefsumme(pfad, fehler, std::span<char>(puffer.get(), block));
}

Pruefsumme datei_pruefsumme(const std::filesystem::path& pfad, std::error_code& fehler, std::span<char> puffer) {
    auto datei = plattform::Lesedatei::oeffnen(pfad, fehler);
    if (!datei) return {};
    Blake3 h;
    std::uint64_t groesse = 0;
    for (;;) {
        std::size_t n = datei->lesen(puffer.data(), puffer.size(), fehler);
        if (fehler) {
            // Windows reports the writer's end of a pipe as an error, not as the end.
            if (fehler == std::errc::broken_pipe) break;
            return {};
        }
        if (n == 0) break;
        h.aufnehmen(std::string_view(puffer.data(), n));
        groesse += n;
    }
    fehler.clear();
    return {h.text(), groesse};
}

Verkettung baum_stueck(std::string_view bytes, std::uint64_t anfang) {
    cpu_merkmale_kennen();
    return teilbaum(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), anfang / BLAKE3_CHUNK_LEN);
}

std::string baum_wurzel(const std::vector<Verkettung>& stuecke, std::uint64_t laenge, std::size_t stueck) {
    cpu_merkmale_kennen();
    const Verkettung w = knoten(stuecke, 0, laenge, stueck, ROOT);
    return hex(w.data(), w.size());
}

}  // namespace tarnwick
