#include "installation/zip_archiv.hpp"

#include <zip.h>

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

}  // namespace

ZipArchiv::ZipArchiv(const std::filesystem::path& pfad, ZipFehlercodes codes, bool streng) : codes_(std::move(codes)) {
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
    : za_(std::exchange(anderes.za_, nullptr)), codes_(std::move(anderes.codes_)), puffer_(std::move(anderes.puffer_)) {}

ZipArchiv& ZipArchiv::operator=(ZipArchiv&& anderes) noexcept {
    std::swap(za_, anderes.za_);
    std::swap(codes_, anderes.codes_);
    std::swap(puffer_, anderes.puffer_);
    return *this;
}

std::uint64_t ZipArchiv::anzahl() const {
    const zip_int64_t n = zip_get_num_entries(za_, 0);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

ZipAngaben ZipArchiv::eintrag(std::uint64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za_, index, 0, &st) != 0) throw fehler_mit_text(codes_.format, zip_strerror(za_));
    if (!(st.valid & ZIP_STAT_NAME) || !st.name || !(st.valid & ZIP_STAT_SIZE))
        throw fehler_mit_text(codes_.format, zip_text(ZIP_ER_INCONS));
    return {st.name, st.size};
}

bool ZipArchiv::lesen(std::uint64_t index, const std::function<bool(std::string_view)>& block) {
    const std::uint64_t groesse = eintrag(index).groesse;
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> datei(zip_fopen_index(za_, index, 0), zip_fclose);
    if (!datei) throw fehler_mit_text(codes_.format, zip_strerror(za_));
    if (!puffer_) puffer_ = std::make_unique_for_overwrite<char[]>(ZIP_BLOCK);
    std::uint64_t gelesen = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(datei.get(), puffer_.get(), ZIP_BLOCK);
        if (n < 0) throw fehler_mit_text(codes_.format, zip_file_strerror(datei.get()));
        if (n == 0) break;
        // Never more than the directory promised: the space checks counted with that size.
        if (static_cast<std::uint64_t>(n) > groesse - gelesen) throw fehler_mit_text(codes_.format, zip_text(ZIP_ER_INCONS));
        gelesen += static_cast<std::uint64_t>(n);
        if (!block(std::string_view(puffer_.get(), static_cast<std::size_t>(n)))) return false;
    }
    if (gelesen != groesse) throw fehler_mit_text(codes_.format, zip_text(ZIP_ER_INCONS));
    // The CRC is compared when the end is read; closing reports what it found.
    if (const int code = zip_fclose(datei.release()); code != 0) throw fehler_mit_text(codes_.format, zip_text(code));
    return true;
}

}  // namespace tarnwick
