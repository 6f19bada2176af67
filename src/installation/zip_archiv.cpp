#include "installation/zip_archiv.hpp"

#include <zip.h>
#include <zlib.h>

#include <mutex>
#include <system_error>
#include <utility>

#include "grundlage/fehler.hpp"
#include "grundlage/pfad.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace {

std::string zip_text(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

// Each thread's blocks, kept for its next entries: the archive's bytes and the inflated ones.
struct Puffer {
    std::unique_ptr<char[]> roh = std::make_unique_for_overwrite<char[]>(ZIP_BLOCK);
    std::unique_ptr<char[]> aus = std::make_unique_for_overwrite<char[]>(ZIP_BLOCK);
};
Puffer& puffer() {
    thread_local Puffer p;
    return p;
}

// An open entry; libzip is called only under the archive's lock.
class Offen {
public:
    Offen(zip_t* za, std::uint64_t index, zip_flags_t flags, std::mutex& m, const std::string& format) : m_(m) {
        std::lock_guard l(m_);
        f_ = zip_fopen_index(za, index, flags);
        if (!f_) throw fehler_mit_text(format, zip_strerror(za));
    }
    ~Offen() {
        if (!f_) return;
        std::lock_guard l(m_);
        zip_fclose(f_);
    }
    Offen(const Offen&) = delete;
    Offen& operator=(const Offen&) = delete;
    std::size_t lesen(char* ziel, const std::string& format) {
        std::lock_guard l(m_);
        const zip_int64_t n = zip_fread(f_, ziel, ZIP_BLOCK);
        if (n < 0) throw fehler_mit_text(format, zip_file_strerror(f_));
        return static_cast<std::size_t>(n);
    }
    // What libzip found at the end (its CRC check when it decompressed).
    int schliessen() {
        std::lock_guard l(m_);
        return zip_fclose(std::exchange(f_, nullptr));
    }

private:
    std::mutex& m_;
    zip_file_t* f_ = nullptr;
};

struct Inflater {
    z_stream z{};
    Inflater() {
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&z); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

// The archive's file as libzip reads it: through the platform's file, and while the archive is
// being opened it gives up once the cancel flag is set (a large directory takes a while).
struct Dateiquelle {
    std::unique_ptr<plattform::Lesedatei> datei;
    std::uint64_t groesse = 0;
    std::uint64_t stelle = 0;
    const std::atomic<bool>* abbruch = nullptr;
    zip_error_t fehler{};
    Dateiquelle() { zip_error_init(&fehler); }
    ~Dateiquelle() { zip_error_fini(&fehler); }
};

zip_int64_t dateiquelle(void* nutzer, void* daten, zip_uint64_t laenge, zip_source_cmd_t befehl) {
    auto* q = static_cast<Dateiquelle*>(nutzer);
    switch (befehl) {
        case ZIP_SOURCE_OPEN: q->stelle = 0; return 0;
        case ZIP_SOURCE_READ: {
            if (q->abbruch && q->abbruch->load()) {
                zip_error_set(&q->fehler, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            std::error_code ec;
            const std::size_t n = q->datei->lesen_ab(q->stelle, daten, static_cast<std::size_t>(laenge), ec);
            if (ec) {
                zip_error_set(&q->fehler, ZIP_ER_READ, ec.value());
                return -1;
            }
            q->stelle += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t neu = zip_source_seek_compute_offset(q->stelle, q->groesse, daten, laenge, &q->fehler);
            if (neu < 0) return -1;
            q->stelle = static_cast<std::uint64_t>(neu);
            return 0;
        }
        case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(q->stelle);
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(daten);
            zip_stat_init(st);
            st->size = q->groesse;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ACCEPT_EMPTY: return 0;  // an empty file is no archive
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&q->fehler, daten, laenge);
        case ZIP_SOURCE_FREE: delete q; return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_SEEK,
                                                  ZIP_SOURCE_TELL, ZIP_SOURCE_STAT, ZIP_SOURCE_ACCEPT_EMPTY,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        default: zip_error_set(&q->fehler, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

}  // namespace

ZipArchiv::ZipArchiv(const std::filesystem::path& pfad, ZipFehlercodes codes, bool streng,
                     const std::atomic<bool>* abbruch)
    : codes_(std::move(codes)), m_(std::make_unique<std::mutex>()) {
    // What the file system says of the file is its text; everything else is the reader's.
    std::error_code fehler;
    auto q = std::make_unique<Dateiquelle>();
    q->datei = plattform::Lesedatei::oeffnen(pfad, fehler);
    if (!q->datei) throw fehler_aus(codes_.datei, fehler);
    const auto groesse = q->datei->groesse();
    if (!groesse) throw fehler_aus(codes_.datei, std::make_error_code(std::errc::io_error));
    q->groesse = *groesse;
    q->abbruch = abbruch;
    Dateiquelle& quelle = *q;
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* src = zip_source_function_create(dateiquelle, q.get(), &e);
    if (!src) {
        zip_error_fini(&e);
        throw std::bad_alloc();
    }
    q.release();  // the source frees it
    za_ = zip_open_from_source(src, ZIP_RDONLY | (streng ? ZIP_CHECKCONS : 0), &e);
    if (za_) {
        quelle.abbruch = nullptr;  // from now on only entries are read; their reads always finish
        zip_error_fini(&e);
        return;
    }
    const int code = zip_error_code_zip(&e);
    zip_error_fini(&e);
    zip_source_free(src);
    if (abbruch && abbruch->load()) throw fehler_code("abgebrochen");
    throw fehler_mit_text(codes_.format, zip_text(code));
}

ZipArchiv::~ZipArchiv() {
    if (za_) zip_discard(za_);
}

ZipArchiv::ZipArchiv(ZipArchiv&& anderes) noexcept
    : za_(std::exchange(anderes.za_, nullptr)), codes_(std::move(anderes.codes_)), m_(std::move(anderes.m_)) {}

ZipArchiv& ZipArchiv::operator=(ZipArchiv&& anderes) noexcept {
    std::swap(za_, anderes.za_);
    std::swap(codes_, anderes.codes_);
    std::swap(m_, anderes.m_);
    return *this;
}

std::uint64_t ZipArchiv::anzahl() const {
    const zip_int64_t n = zip_get_num_entries(za_, 0);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

ZipAngaben ZipArchiv::eintrag(std::uint64_t index) const {
    zip_stat_t st;
    {
        std::lock_guard l(*m_);
        zip_stat_init(&st);
        if (zip_stat_index(za_, index, 0, &st) != 0) throw fehler_mit_text(codes_.format, zip_strerror(za_));
    }
    if (!(st.valid & ZIP_STAT_NAME) || !st.name || !(st.valid & ZIP_STAT_SIZE))
        throw fehler_mit_text(codes_.format, zip_text(ZIP_ER_INCONS));
    return {st.name, st.size};
}

bool ZipArchiv::lesen(std::uint64_t index, const std::function<bool(std::string_view)>& block) {
    zip_stat_t st;
    {
        std::lock_guard l(*m_);
        zip_stat_init(&st);
        if (zip_stat_index(za_, index, 0, &st) != 0) throw fehler_mit_text(codes_.format, zip_strerror(za_));
    }
    if (!(st.valid & ZIP_STAT_SIZE)) throw fehler_mit_text(codes_.format, zip_text(ZIP_ER_INCONS));
    const std::uint64_t groesse = st.size;
    // Stored and deflated entries, the packages' own, are taken from the archive as they lie
    // there and inflated and checked outside the lock, so that threads sharing the archive
    // work side by side; everything else libzip decompresses and checks, one block at a time.
    const bool selbst = (st.valid & ZIP_STAT_COMP_METHOD) && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
                        (st.valid & ZIP_STAT_CRC) && st.encryption_method == ZIP_EM_NONE &&
                        (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE);
    Puffer& p = puffer();
    Offen datei(za_, index, selbst ? ZIP_FL_COMPRESSED : 0, *m_, codes_.format);
    std::uint64_t gelesen = 0;
    uLong crc = crc32(0, nullptr, 0);
    // Never more than the directory promised: the space checks counted with that size.
    const auto weitergeben = [&](const char* bytes, std::size_t n) {
        if (n > groesse - gelesen) throw fehler_mit_text(codes_.format, zip_text(ZIP_ER_INCONS));
        gelesen += n;
        if (selbst) crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(n));
        return block(std::string_view(bytes, n));
    };

    if (!selbst || st.comp_method == ZIP_CM_STORE) {
        char* ziel = selbst ? p.roh.get() : p.aus.get();
        for (;;) {
            const std::size_t n = datei.lesen(ziel, codes_.format);
            if (n == 0) break;
            if (!weitergeben(ziel, n)) return false;
        }
    } else {
        Inflater inf;
        z_stream& z = inf.z;
        bool eingabe_aus = false, strom_aus = false;
        while (!strom_aus) {
            z.next_out = reinterpret_cast<Bytef*>(p.aus.get());
            z.avail_out = static_cast<uInt>(ZIP_BLOCK);
            while (z.avail_out > 0 && !strom_aus) {
                if (z.avail_in == 0) {
                    const std::size_t n = eingabe_aus ? 0 : datei.lesen(p.roh.get(), codes_.format);
                    if (n == 0) {
                        eingabe_aus = true;
                        break;
                    }
                    z.next_in = reinterpret_cast<Bytef*>(p.roh.get());
                    z.avail_in = static_cast<uInt>(n);
                }
                const int r = inflate(&z, Z_NO_FLUSH);
                if (r == Z_STREAM_END) strom_aus = true;
                else if (r != Z_OK && r != Z_BUF_ERROR)
                    throw fehler_mit_text(codes_.format, zip_text(ZIP_ER_COMPRESSED_DATA));
            }
            const std::size_t n = ZIP_BLOCK - z.avail_out;
            if (n > 0 && !weitergeben(p.aus.get(), n)) return false;
            // The archive's bytes ended inside the deflated stream (an empty entry may have none).
            if (!strom_aus && eingabe_aus) {
                if (z.total_in == 0 && groesse == 0) break;
                throw fehler_mit_text(codes_.format, zip_text(ZIP_ER_COMPRESSED_DATA));
            }
        }
    }
    if (gelesen != groesse) throw fehler_mit_text(codes_.format, zip_text(ZIP_ER_INCONS));
    if (selbst && crc != st.crc) throw fehler_mit_text(codes_.format, zip_text(ZIP_ER_CRC));
    // libzip compares the CRC of what it decompressed when the end is read; closing reports it.
    if (const int code = datei.schliessen(); code != 0) throw fehler_mit_text(codes_.format, zip_text(code));
    return true;
}

}  // namespace tarnwick
