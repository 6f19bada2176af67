#include "installation/zip_archiv.hpp"

#include <zip.h>
#include <zlib.h>

#include <mutex>
#include <system_error>
#include <utility>

#include "grundlage/fehler.hpp"
#include "grundlage/pfad.hpp"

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

}  // namespace

ZipArchiv::ZipArchiv(const std::filesystem::path& pfad, ZipFehlercodes codes, bool streng)
    : codes_(std::move(codes)), m_(std::make_unique<std::mutex>()) {
    int code = 0;
    za_ = zip_open(pfad_text(pfad).c_str(), ZIP_RDONLY | (streng ? ZIP_CHECKCONS : 0), &code);
    if (za_) return;
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const int system = zip_error_system_type(&e) == ZIP_ET_SYS ? zip_error_code_system(&e) : 0;
    zip_error_fini(&e);
    // What the file system said is its text; everything else is the reader's.
    if (code == ZIP_ER_NOENT)
        throw fehler_aus(codes_.datei, std::make_error_code(std::errc::no_such_file_or_directory));
    if (code == ZIP_ER_OPEN && system != 0)
        throw fehler_aus(codes_.datei, std::error_code(system, std::generic_category()));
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
