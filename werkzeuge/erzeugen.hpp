// Shared by the build-time generators (einbetten, kodierungstabellen): outputs written only when
// they change, quoted literals, and the assembler file that links a blob in with .incbin.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tarnwick::erzeugen {

inline std::string lesen(const std::filesystem::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw std::runtime_error("cannot read " + pfad.string());
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

// Writes only when the content differs, so an unchanged output does not rebuild its users.
inline void schreiben(const std::filesystem::path& pfad, const std::string& inhalt) {
    std::error_code ec;
    if (std::filesystem::exists(pfad, ec)) {
        try {
            if (lesen(pfad) == inhalt) return;
        } catch (const std::exception&) {
        }
    }
    std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
    aus.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
    if (!aus) throw std::runtime_error("cannot write " + pfad.string());
}

// A C++ (or assembler) string literal; keys and paths need care for only a few characters.
inline std::string literal(const std::string& text) {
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

// An assembler file (run through the C preprocessor, so ELF here and COFF for Windows) that links
// the file `bin` in read-only data as `symbol`, with `symbol`_ende right after its last byte.
inline std::string incbin(const std::string& kopf, const std::string& symbol, const std::filesystem::path& bin) {
    const std::string ende = symbol + "_ende";
    std::string s;
    s += "// " + kopf + "\n";
    s += "#if defined(__ELF__)\n";
    s += "    .section .rodata." + symbol + ",\"a\",@progbits\n";
    s += "    .type " + symbol + ", @object\n";
    s += "#else\n";
    s += "    .section .rdata,\"dr\"\n";
    s += "#endif\n";
    s += "    .balign 16\n";
    s += "    .global " + symbol + "\n";
    s += "    .global " + ende + "\n";
    s += symbol + ":\n";
    s += "    .incbin " + literal(bin.string()) + "\n";
    s += ende + ":\n";
    s += "    .byte 0\n";  // keeps the symbol valid when the file is empty
    s += "#if defined(__ELF__)\n";
    s += "    .size " + symbol + ", . - " + symbol + "\n";
    s += "    .section .note.GNU-stack,\"\",@progbits\n";
    s += "#endif\n";
    return s;
}

}  // namespace tarnwick::erzeugen
