#include "hilfe/pe_bild.hpp"

#include <algorithm>

#include "hilfe/hilfe.hpp"

namespace testhilfe {
namespace {

void u16_an(std::string& s, std::uint16_t w) {
    s.push_back(static_cast<char>(w & 0xFF));
    s.push_back(static_cast<char>(w >> 8));
}
void u32_an(std::string& s, std::uint32_t w) {
    u16_an(s, static_cast<std::uint16_t>(w & 0xFFFF));
    u16_an(s, static_cast<std::uint16_t>(w >> 16));
}
void auffuellen(std::string& s, std::size_t vielfaches) {
    while (s.size() % vielfaches) s.push_back('\0');
}

std::string utf16(std::u16string_view text) {
    std::string aus;
    for (char16_t c : text) u16_an(aus, static_cast<std::uint16_t>(c));
    return aus;
}

// One block: header, key, value and children, each part starting on a 4-byte boundary.
std::string block(std::string_view schluessel, std::string_view wert, std::uint16_t wert_laenge, bool text,
                  const std::vector<std::string>& kinder) {
    std::string b(6, '\0');
    b += utf16(std::u16string(schluessel.begin(), schluessel.end()));
    u16_an(b, 0);
    auffuellen(b, 4);
    b += wert;
    for (const auto& kind : kinder) {
        auffuellen(b, 4);
        b += kind;
    }
    b[0] = static_cast<char>(b.size() & 0xFF);
    b[1] = static_cast<char>(b.size() >> 8);
    b[2] = static_cast<char>(wert_laenge & 0xFF);
    b[3] = static_cast<char>(wert_laenge >> 8);
    b[4] = text ? 1 : 0;
    return b;
}

std::string zeichenkette(std::string_view name, std::u16string_view wert) {
    std::string roh = utf16(wert);
    u16_an(roh, 0);
    return block(name, roh, static_cast<std::uint16_t>(wert.size() + 1), true, {});
}

}  // namespace

void PeBild::u16(std::size_t stelle, std::uint16_t wert) {
    bytes[stelle] = static_cast<char>(wert & 0xFF);
    bytes[stelle + 1] = static_cast<char>(wert >> 8);
}

void PeBild::u32(std::size_t stelle, std::uint32_t wert) {
    u16(stelle, static_cast<std::uint16_t>(wert & 0xFFFF));
    u16(stelle + 2, static_cast<std::uint16_t>(wert >> 16));
}

std::string versionsinfo(const Versionsinfo& info) {
    std::vector<std::string> tabellen;
    for (const auto& t : info.tabellen) {
        std::vector<std::string> werte;
        for (const auto& [name, wert] : t.werte) werte.push_back(zeichenkette(name, wert));
        tabellen.push_back(block(t.code, {}, 0, true, werte));
    }
    std::vector<std::string> kinder{block("StringFileInfo", {}, 0, true, tabellen)};
    if (!info.ohne_var_file_info) {
        std::string liste;
        for (std::uint32_t u : info.uebersetzungen) u32_an(liste, u);
        kinder.push_back(block("VarFileInfo", {}, 0, true,
                               {block("Translation", liste, static_cast<std::uint16_t>(liste.size()), false, {})}));
    }
    std::string fest;  // VS_FIXEDFILEINFO: signature, structure version, then zeros
    u32_an(fest, 0xFEEF04BD);
    u32_an(fest, 0x00010000);
    fest.resize(52, '\0');
    return block("VS_VERSION_INFO", fest, 52, false, kinder);
}

std::string versionsinfo(const std::optional<std::u16string>& produkt, const std::optional<std::u16string>& version) {
    VersionsTabelle t{"040904b0", {}};
    if (produkt) t.werte.emplace_back("ProductName", *produkt);
    if (version) t.werte.emplace_back("ProductVersion", *version);
    return versionsinfo(Versionsinfo{{0x04B00409}, false, {t}});
}

PeBild pe_bild(std::string_view versionsdaten, const PeOptionen& o) {
    PeBild bild;
    std::string& s = bild.bytes;
    s.assign(64, '\0');
    s[0] = 'M', s[1] = 'Z';
    bild.pe_kopf = 0x40;
    s[0x3C] = 0x40;
    s += std::string("PE\0\0", 4);
    u16_an(s, o.pe32plus ? 0x8664 : 0x014C);  // machine
    u16_an(s, 1);                              // one section
    u32_an(s, 0), u32_an(s, 0), u32_an(s, 0);
    const std::uint16_t optional_groesse = o.pe32plus ? 112 + 16 * 8 : 96 + 16 * 8;
    u16_an(s, optional_groesse);
    u16_an(s, o.pe32plus ? 0x0022 : 0x0102);

    bild.optional_kopf = s.size();
    std::string opt(optional_groesse, '\0');
    opt[0] = 0x0B, opt[1] = o.pe32plus ? 0x02 : 0x01;
    const std::size_t anzahl = o.pe32plus ? 108 : 92;
    opt[anzahl] = 16;
    s += opt;
    bild.datenverzeichnisse = bild.optional_kopf + anzahl + 4;

    bild.abschnitte = s.size();
    s += std::string(40, '\0');
    std::copy_n(".rsrc", 5, s.begin() + static_cast<std::ptrdiff_t>(bild.abschnitte));
    s.resize(0x400, '\0');

    // The resource tree: root -> type -> name 1 -> language -> data entry -> the data.
    bild.ressourcen_rva = 0x1000;
    bild.wurzel = 0x400;
    std::string baum;
    auto verzeichnis = [&](std::uint32_t id, std::uint32_t ziel) {
        baum += std::string(12, '\0');
        u16_an(baum, 0);  // named entries
        u16_an(baum, 1);  // identified entries
        u32_an(baum, id);
        u32_an(baum, ziel);
    };
    verzeichnis(o.ohne_version ? 3 : 16, 0x80000000u | 0x18);
    verzeichnis(1, 0x80000000u | 0x30);
    verzeichnis(o.sprache, 0x48);
    u32_an(baum, bild.ressourcen_rva + 0x58);
    u32_an(baum, static_cast<std::uint32_t>(versionsdaten.size()));
    u32_an(baum, 0), u32_an(baum, 0);
    baum += versionsdaten;
    bild.typ_verzeichnis = bild.wurzel + 0x18;
    bild.sprach_verzeichnis = bild.wurzel + 0x30;
    bild.daten_eintrag = bild.wurzel + 0x48;
    bild.versionsdaten = bild.wurzel + 0x58;

    const std::uint32_t virtuell = static_cast<std::uint32_t>(baum.size());
    auffuellen(baum, 0x200);
    s += baum;
    bild.u32(bild.datenverzeichnisse + 2 * 8, bild.ressourcen_rva);
    bild.u32(bild.datenverzeichnisse + 2 * 8 + 4, virtuell);
    bild.u32(bild.abschnitte + 8, virtuell);
    bild.u32(bild.abschnitte + 12, bild.ressourcen_rva);
    bild.u32(bild.abschnitte + 16, static_cast<std::uint32_t>(baum.size()));
    bild.u32(bild.abschnitte + 20, static_cast<std::uint32_t>(bild.wurzel));
    bild.u32(bild.abschnitte + 36, 0x40000040);  // initialised data, readable
    return bild;
}

void exe_legen(const std::filesystem::path& ordner, const std::optional<std::u16string>& produkt,
               const std::optional<std::u16string>& version) {
    std::filesystem::create_directories(ordner);
    PeBild bild = produkt || version ? pe_bild(versionsinfo(produkt, version)) : pe_bild({}, {.ohne_version = true});
    schreiben(ordner / "openomsi.exe", bild.bytes);
}

}  // namespace testhilfe
