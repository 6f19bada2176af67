#include "paketbau.hpp"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace bench {
namespace {

// Bumped when the content changes, so that an old package is never taken for a new one.
constexpr const char* FASSUNG = "v1";

constexpr int KLEINE = 50000;
constexpr int KLEIN_ORDNER = 300;
constexpr int GROSSE = 4;

std::uint64_t mischen(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Bytes of about four bits each, so that deflate halves them, as it does textures and maps.
void fuellen(std::uint64_t datei, std::uint64_t stelle, char* ziel, std::size_t n) {
    const std::uint64_t saat = mischen(datei + 1) << 20;
    std::size_t i = 0;
    while (i < n) {
        const std::uint64_t p = stelle + i;
        const std::uint64_t wort = mischen(saat ^ (p / 8));
        std::size_t k = p % 8;
        for (; k < 8 && i < n; ++k, ++i) {
            const auto b = static_cast<unsigned char>(wort >> (8 * k));
            ziel[i] = static_cast<char>(0x40 | (b & 0x0F));
        }
    }
}

struct Quelle {
    std::uint64_t datei;
    std::uint64_t groesse;
    std::uint64_t stelle = 0;
    zip_error_t fehler;
};

zip_int64_t quelle_lesen(void* nutzer, void* daten, zip_uint64_t laenge, zip_source_cmd_t befehl) {
    auto* q = static_cast<Quelle*>(nutzer);
    switch (befehl) {
        case ZIP_SOURCE_OPEN: q->stelle = 0; return 0;
        case ZIP_SOURCE_READ: {
            const std::uint64_t n = std::min<std::uint64_t>(laenge, q->groesse - q->stelle);
            fuellen(q->datei, q->stelle, static_cast<char*>(daten), n);
            q->stelle += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(daten);
            zip_stat_init(st);
            st->size = q->groesse;
            st->mtime = 1700000000;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&q->fehler, daten, laenge);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&q->fehler);
            delete q;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: zip_error_set(&q->fehler, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

}  // namespace

std::vector<Paketdatei> paket_dateien(const Paketart& art) {
    std::vector<Paketdatei> aus;
    if (art.klein) {
        for (int i = 0; i < KLEINE; i += static_cast<int>(art.teiler)) {
            const std::uint64_t groesse = 20 * 1024 + mischen(static_cast<std::uint64_t>(i)) % (30 * 1024 + 1);
            aus.push_back(
                {"maps/Bench/teil_" + std::to_string(i % KLEIN_ORDNER) + "/kachel_" + std::to_string(i) + ".map",
                 groesse});
        }
    } else {
        for (int i = 0; i < GROSSE; ++i)
            aus.push_back({"Vehicles/Bench/textur_" + std::to_string(i) + ".dds", (art.gross_mib << 20) / art.teiler});
    }
    return aus;
}

fs::path paket_pfad(const Paketart& art, const fs::path& ordner) {
    return ordner / (art.name + "-" + FASSUNG + ".zip");
}

fs::path paket_sicherstellen(const Paketart& art, const fs::path& ordner) {
    const fs::path ziel = paket_pfad(art, ordner);
    if (fs::exists(ziel)) return ziel;
    fs::create_directories(ordner);
    // Older generations of the packages are of no use any more.
    for (const auto& e : fs::directory_iterator(ordner))
        if (e.path().filename().string().starts_with(art.name + "-")) fs::remove(e.path());
    std::fprintf(stderr, "bench: generating %s (once; later runs reuse it)\n", ziel.filename().c_str());
    int code = 0;
    zip_t* za = zip_open(ziel.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!za) throw std::runtime_error("zip_open failed for " + ziel.string());
    const auto dateien = paket_dateien(art);
    for (std::size_t i = 0; i < dateien.size(); ++i) {
        auto* q = new Quelle{i, dateien[i].groesse};
        zip_error_init(&q->fehler);
        zip_source_t* src = zip_source_function(za, quelle_lesen, q);
        if (!src) throw std::runtime_error("zip_source_function failed");
        const zip_int64_t index = zip_file_add(za, dateien[i].pfad.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error(zip_strerror(za));
        // Level 1 keeps the generation short; inflating costs about the same at any level.
        if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), art.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     art.deflate ? 1 : 0) != 0)
            throw std::runtime_error(zip_strerror(za));
    }
    if (zip_close(za) != 0) {
        const std::string text = zip_strerror(za);
        zip_discard(za);
        throw std::runtime_error("writing " + ziel.string() + ": " + text);
    }
    return ziel;
}

}  // namespace bench
