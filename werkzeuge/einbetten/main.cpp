// Build-time embedder of the front end: every file of the page folder is compressed with
// Brotli into one blob that an assembler file pulls in with .incbin, and a C++ table names
// each entry (key, place in the blob) together with the scripts' policy digests.
//
//   einbetten <page folder> <output folder>
//
// Writes assets.bin, assets.S and assets_tabelle.cpp into the output folder.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace fs = std::filesystem;

namespace {

struct Eintrag {
    std::string schluessel;  // "/" + path relative to the page folder
    std::string inhalt;
    std::string brotli;
    std::size_t anfang = 0;
};

std::string lesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw std::runtime_error("cannot read " + pfad.string());
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

// Writes only when the content differs, so an unchanged table does not rebuild its users.
void schreiben(const fs::path& pfad, const std::string& inhalt) {
    std::error_code ec;
    if (fs::exists(pfad, ec)) {
        try {
            if (lesen(pfad) == inhalt) return;
        } catch (const std::exception&) {
        }
    }
    std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
    aus.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
    if (!aus) throw std::runtime_error("cannot write " + pfad.string());
}

BrotliEncoderMode modus(const std::string& schluessel) {
    auto endet = [&](const char* e) { return schluessel.ends_with(e); };
    if (endet(".woff2")) return BROTLI_MODE_FONT;
    if (endet(".html") || endet(".js") || endet(".css") || endet(".svg") || endet(".txt")) return BROTLI_MODE_TEXT;
    return BROTLI_MODE_GENERIC;
}

std::string komprimieren(const std::string& inhalt, BrotliEncoderMode m) {
    std::size_t groesse = BrotliEncoderMaxCompressedSize(inhalt.size());
    if (groesse == 0) groesse = inhalt.size() + 1024;
    std::string aus(groesse, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, m, inhalt.size(),
                               reinterpret_cast<const std::uint8_t*>(inhalt.data()), &groesse,
                               reinterpret_cast<std::uint8_t*>(aus.data())))
        throw std::runtime_error("brotli failed");
    aus.resize(groesse);
    return aus;
}

// "'sha256-" + standard base64 of the digest + "'".
std::string digest_quelle(const std::string& inhalt) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(inhalt.data()), inhalt.size(), d);
    unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    int n = EVP_EncodeBlock(b64, d, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

// A C++ string literal for a key; keys are file names, so only a few characters need care.
std::string literal(const std::string& text) {
    std::string aus = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            aus += '\\';
            aus += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char puffer[8];
            std::snprintf(puffer, sizeof puffer, "\\%03o", c);
            aus += puffer;
        } else {
            aus += static_cast<char>(c);
        }
    }
    return aus + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: einbetten <page folder> <output folder>\n";
        return 2;
    }
    try {
        const fs::path ordner = argv[1];
        const fs::path ziel = argv[2];
        fs::create_directories(ziel);

        std::vector<Eintrag> eintraege;
        for (const auto& e : fs::recursive_directory_iterator(ordner)) {
            if (!e.is_regular_file()) continue;
            Eintrag eintrag;
            eintrag.schluessel = "/" + fs::relative(e.path(), ordner).generic_string();
            eintrag.inhalt = lesen(e.path());
            eintraege.push_back(std::move(eintrag));
        }
        // Keys sorted byte-wise: the program looks them up by binary search.
        std::sort(eintraege.begin(), eintraege.end(),
                  [](const Eintrag& a, const Eintrag& b) { return a.schluessel < b.schluessel; });

        // The highest quality is slow on large images: one thread per file.
        std::vector<std::future<std::string>> arbeit;
        for (const auto& e : eintraege)
            arbeit.push_back(std::async(std::launch::async, komprimieren, std::cref(e.inhalt), modus(e.schluessel)));
        std::string blob;
        for (std::size_t i = 0; i < eintraege.size(); ++i) {
            eintraege[i].brotli = arbeit[i].get();
            eintraege[i].anfang = blob.size();
            blob += eintraege[i].brotli;
        }

        std::vector<std::string> digests;
        for (const auto& e : eintraege)
            if (e.schluessel.ends_with(".js")) digests.push_back(digest_quelle(e.inhalt));
        std::sort(digests.begin(), digests.end());

        const fs::path bin = fs::absolute(ziel / "assets.bin");
        schreiben(bin, blob);

        std::string s;
        s += "// Generated by werkzeuge/einbetten from the page folder.\n";
        s += "    .section .rodata.tarnwick_assets,\"a\",@progbits\n";
        s += "    .balign 16\n";
        s += "    .global tarnwick_assets_blob\n";
        s += "    .type tarnwick_assets_blob, @object\n";
        s += "tarnwick_assets_blob:\n";
        s += "    .incbin " + literal(bin.string()) + "\n";
        s += "    .byte 0\n";  // keeps the symbol valid when the folder is empty
        s += "    .size tarnwick_assets_blob, . - tarnwick_assets_blob\n";
        s += "    .section .note.GNU-stack,\"\",@progbits\n";
        schreiben(ziel / "assets.S", s);

        std::ostringstream c;
        c << "// Generated by werkzeuge/einbetten from the page folder.\n"
          << "#include \"huelle/assets.hpp\"\n\n"
          << "extern \"C\" const unsigned char tarnwick_assets_blob[];\n\n"
          << "namespace tarnwick {\nnamespace {\n\n"
          << "const Asset eintraege[] = {\n";
        for (const auto& e : eintraege)
            c << "    {" << literal(e.schluessel) << ", {tarnwick_assets_blob + " << e.anfang << ", " << e.brotli.size()
              << "}},\n";
        if (eintraege.empty()) c << "    {\"\", {}},\n";
        c << "};\n\nconst std::string_view digests[] = {\n";
        for (const auto& d : digests) c << "    " << literal(d) << ",\n";
        if (digests.empty()) c << "    \"\",\n";
        c << "};\n\n}  // namespace\n\n"
          << "const Assettabelle& eingebettete_assets() {\n"
          << "    static const Assettabelle tabelle{std::span<const Asset>(eintraege, " << eintraege.size() << "),\n"
          << "                                      std::span<const std::string_view>(digests, " << digests.size()
          << ")};\n"
          << "    return tabelle;\n}\n\n}  // namespace tarnwick\n";
        schreiben(ziel / "assets_tabelle.cpp", c.str());
    } catch (const std::exception& e) {
        std::cerr << "einbetten: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
