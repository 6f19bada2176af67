#include "hilfe/zip_packen.hpp"

#include <zip.h>

#include <stdexcept>

namespace testhilfe {
namespace {

std::size_t kopf_suchen(const std::string& bytes, const std::string& signatur, std::size_t name_stelle,
                        const std::string& name) {
    for (std::size_t p = bytes.find(signatur); p != std::string::npos; p = bytes.find(signatur, p + 1))
        if (bytes.compare(p + name_stelle, name.size(), name) == 0) return p;
    throw std::runtime_error("no header for " + name);
}

}  // namespace

void zip_packen(const std::filesystem::path& pfad, const std::vector<Zipteil>& teile) {
    int code = 0;
    zip_t* za = zip_open(pfad.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) throw std::runtime_error("zip_open " + std::to_string(code));
    for (const auto& t : teile) {
        zip_source_t* quelle = zip_source_buffer(za, t.daten.data(), t.daten.size(), 0);
        const zip_int64_t i = zip_file_add(za, t.name.c_str(), quelle, ZIP_FL_ENC_UTF_8);
        if (i < 0) throw std::runtime_error(std::string("zip_file_add ") + zip_strerror(za));
        const auto index = static_cast<zip_uint64_t>(i);
        zip_set_file_compression(za, index, t.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        if (t.unix_modus) zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, *t.unix_modus << 16);
    }
    if (zip_close(za) != 0) {
        std::string text = zip_strerror(za);
        zip_discard(za);
        throw std::runtime_error("zip_close " + text);
    }
}

std::size_t zip_zentral(const std::string& bytes, const std::string& name) {
    return kopf_suchen(bytes, std::string("PK\1\2", 4), 46, name);
}

std::size_t zip_lokal(const std::string& bytes, const std::string& name) {
    return kopf_suchen(bytes, std::string("PK\3\4", 4), 30, name) - 2;
}

void u32_setzen(std::string& bytes, std::size_t stelle, std::uint32_t wert) {
    for (int i = 0; i < 4; ++i) bytes[stelle + i] = static_cast<char>((wert >> (8 * i)) & 0xff);
}

}  // namespace testhilfe
