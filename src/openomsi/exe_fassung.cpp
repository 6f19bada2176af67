#include "openomsi/exe_fassung.hpp"

#include <initializer_list>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "grundlage/kodierung.hpp"
#include "grundlage/text.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace {

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char* p) { return u16(p) | static_cast<std::uint32_t>(u16(p + 2)) << 16; }
std::uint16_t u16(std::string_view d, std::size_t stelle) {
    return u16(reinterpret_cast<const unsigned char*>(d.data() + stelle));
}

// ---- The PE file: headers, sections, resource tree ----

constexpr std::uint32_t RT_VERSION = 16;
constexpr std::uint32_t VS_VERSION_INFO = 1;
constexpr std::uint32_t HOHES_BIT = 0x80000000u;

struct Abschnitt {
    std::uint32_t adresse;  // relative virtual address
    std::uint32_t roh_groesse;
    std::uint32_t roh_stelle;
};

class PeDatei {
public:
    PeDatei(plattform::Lesedatei& datei, std::uint64_t groesse) : datei_(datei), groesse_(groesse) {}

    // Exactly `laenge` bytes at `stelle`, or false when they do not all lie in the file.
    bool lesen(std::uint64_t stelle, void* ziel, std::size_t laenge) {
        if (stelle > groesse_ || laenge > groesse_ - stelle) return false;
        std::error_code fehler;
        return datei_.lesen_ab(stelle, ziel, laenge, fehler) == laenge && !fehler;
    }
    std::uint64_t groesse() const { return groesse_; }

    // The file offset of `laenge` bytes at `rva`, when they lie in one section's raw data (the
    // rule by which the system resolves addresses in a file loaded as data).
    std::optional<std::uint64_t> stelle_von(std::uint64_t rva, std::uint64_t laenge) const {
        for (const auto& a : abschnitte_) {
            if (rva < a.adresse) continue;
            const std::uint64_t innen = rva - a.adresse;
            if (innen >= a.roh_groesse || laenge > a.roh_groesse - innen) continue;
            return std::uint64_t{a.roh_stelle} + innen;
        }
        return std::nullopt;
    }

    // The resource directory's address from the headers; false when the file is no PE image
    // or names none.
    bool koepfe_lesen(std::uint32_t& ressourcen) {
        unsigned char dos[64];
        if (!lesen(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
        const std::uint64_t pe = u32(dos + 0x3C);
        unsigned char kopf[24];  // signature and file header
        if (!lesen(pe, kopf, sizeof kopf) || kopf[0] != 'P' || kopf[1] != 'E' || kopf[2] != 0 || kopf[3] != 0)
            return false;
        const std::size_t abschnitte = u16(kopf + 6);
        const std::size_t optional_groesse = u16(kopf + 20);
        std::vector<unsigned char> optional(optional_groesse);
        if (optional_groesse < 2 || !lesen(pe + 24, optional.data(), optional.size())) return false;
        std::size_t anzahl_stelle = 0, verzeichnisse = 0;
        switch (u16(optional.data())) {
            case 0x10b: anzahl_stelle = 92, verzeichnisse = 96; break;    // PE32
            case 0x20b: anzahl_stelle = 108, verzeichnisse = 112; break;  // PE32+
            default: return false;
        }
        // The resource directory is the third entry of the data directories.
        constexpr std::size_t eintrag = 2 * 8;
        if (optional_groesse < verzeichnisse + eintrag + 8 || u32(optional.data() + anzahl_stelle) < 3) return false;
        ressourcen = u32(optional.data() + verzeichnisse + eintrag);
        if (ressourcen == 0) return false;

        std::vector<unsigned char> tabelle(abschnitte * 40);
        if (!lesen(pe + 24 + optional_groesse, tabelle.data(), tabelle.size())) return false;
        for (std::size_t i = 0; i < abschnitte; ++i) {
            const unsigned char* a = tabelle.data() + i * 40;
            abschnitte_.push_back({u32(a + 12), u32(a + 16), u32(a + 20)});
        }
        return true;
    }

private:
    plattform::Lesedatei& datei_;
    const std::uint64_t groesse_;
    std::vector<Abschnitt> abschnitte_;
};

struct Verzeichniseintrag {
    std::uint32_t name;  // an identifier (a named entry has the high bit set)
    std::uint32_t ziel;  // the high bit marks a subdirectory
};

class Ressourcen {
public:
    Ressourcen(PeDatei& datei, std::uint32_t basis) : datei_(datei), basis_(basis) {}

    // The entries of the directory at `versatz` (from the start of the resource tree); none
    // when it does not lie in the file or was visited before, so a tree that points back into
    // itself ends here.
    std::optional<std::vector<Verzeichniseintrag>> verzeichnis(std::uint32_t versatz) {
        if (!besucht_.insert(versatz).second) return std::nullopt;
        unsigned char kopf[16];
        if (!lesen(versatz, kopf, sizeof kopf)) return std::nullopt;
        const std::size_t anzahl = std::size_t{u16(kopf + 12)} + u16(kopf + 14);
        std::vector<unsigned char> roh(anzahl * 8);
        if (!lesen(std::uint64_t{versatz} + 16, roh.data(), roh.size())) return std::nullopt;
        std::vector<Verzeichniseintrag> eintraege;
        for (std::size_t i = 0; i < anzahl; ++i) eintraege.push_back({u32(&roh[i * 8]), u32(&roh[i * 8 + 4])});
        return eintraege;
    }

    // The subdirectory under the identifier `id`.
    std::optional<std::uint32_t> unterverzeichnis(std::uint32_t versatz, std::uint32_t id) {
        auto eintraege = verzeichnis(versatz);
        if (!eintraege) return std::nullopt;
        for (const auto& e : *eintraege)
            if (e.name == id) {
                if (!(e.ziel & HOHES_BIT)) return std::nullopt;
                return e.ziel & ~HOHES_BIT;
            }
        return std::nullopt;
    }

    // The data entry of the language to use: neutral, else US English, else the first one.
    std::optional<std::uint32_t> sprachdaten(std::uint32_t versatz) {
        auto eintraege = verzeichnis(versatz);
        if (!eintraege) return std::nullopt;
        const Verzeichniseintrag* wahl = nullptr;
        for (std::uint32_t sprache : {0x0000u, 0x0409u})
            for (const auto& e : *eintraege)
                if (!wahl && e.name == sprache) wahl = &e;
        for (const auto& e : *eintraege)
            if (!wahl && !(e.name & HOHES_BIT)) wahl = &e;
        if (!wahl || (wahl->ziel & HOHES_BIT)) return std::nullopt;
        return wahl->ziel;
    }

    // The resource's bytes from its data entry.
    std::optional<std::string> daten(std::uint32_t versatz) {
        unsigned char eintrag[16];
        if (!lesen(versatz, eintrag, sizeof eintrag)) return std::nullopt;
        const std::uint32_t rva = u32(eintrag), groesse = u32(eintrag + 4);
        if (groesse == 0 || groesse > VERSIONSDATEN_GRENZE) return std::nullopt;
        auto stelle = datei_.stelle_von(rva, groesse);
        if (!stelle) return std::nullopt;
        std::string inhalt(groesse, '\0');
        if (!datei_.lesen(*stelle, inhalt.data(), inhalt.size())) return std::nullopt;
        return inhalt;
    }

private:
    bool lesen(std::uint64_t versatz, void* ziel, std::size_t laenge) {
        auto stelle = datei_.stelle_von(std::uint64_t{basis_} + versatz, laenge);
        return stelle && datei_.lesen(*stelle, ziel, laenge);
    }

    PeDatei& datei_;
    const std::uint32_t basis_;
    std::set<std::uint32_t> besucht_;
};

// ---- The VS_VERSIONINFO block, as the system's version query walks it ----

constexpr std::size_t ausrichten(std::size_t stelle) { return (stelle + 3) & ~std::size_t{3}; }

struct Block {
    std::size_t ende;         // the block's end, never past its parent's
    std::size_t laenge;       // wLength as stored, for the step to the next sibling
    std::size_t schluessel;   // first unit of the key
    std::size_t schluessel_einheiten;
    std::size_t wert;         // start of the value
    std::uint16_t wert_laenge;
    std::size_t kinder;       // start of the first child
};

// The block at `anfang`, inside its parent that ends at `grenze`; none when its header or its
// NUL-terminated key does not fit.
std::optional<Block> block_lesen(std::string_view d, std::size_t anfang, std::size_t grenze) {
    if (anfang > grenze || grenze - anfang < 6) return std::nullopt;
    const std::size_t laenge = u16(d, anfang);
    if (laenge < 6) return std::nullopt;
    Block b;
    b.laenge = laenge;
    b.ende = std::min(grenze, anfang + laenge);
    b.wert_laenge = u16(d, anfang + 2);
    const bool text = u16(d, anfang + 4) != 0;
    b.schluessel = anfang + 6;
    std::size_t stelle = b.schluessel;
    for (;; stelle += 2) {
        if (stelle + 2 > b.ende) return std::nullopt;
        if (u16(d, stelle) == 0) break;
    }
    b.schluessel_einheiten = (stelle - b.schluessel) / 2;
    b.wert = ausrichten(stelle + 2);
    // A text value's length counts UTF-16 units, a binary one's bytes.
    b.kinder = ausrichten(b.wert + std::size_t{b.wert_laenge} * (text ? 2 : 1));
    return b;
}

constexpr std::uint16_t klein(std::uint16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint16_t>(c + 32) : c; }

// The system compares the keys of a query path without regard to ASCII case.
bool schluessel_gleich(std::string_view d, const Block& b, std::string_view name) {
    if (b.schluessel_einheiten != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (klein(u16(d, b.schluessel + 2 * i)) != klein(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// The block at the end of the path below the root; none when any step is missing or broken.
std::optional<Block> block_finden(std::string_view d, std::initializer_list<std::string_view> pfad) {
    auto block = block_lesen(d, 0, d.size());
    for (std::string_view teil : pfad) {
        if (!block) return std::nullopt;
        std::optional<Block> kind;
        for (std::size_t stelle = block->kinder; stelle < block->ende;) {
            auto k = block_lesen(d, stelle, block->ende);
            if (!k) break;
            if (schluessel_gleich(d, *k, teil)) {
                kind = k;
                break;
            }
            stelle = ausrichten(stelle + k->laenge);
        }
        block = kind;
    }
    return block;
}

// The bytes of a block's value that lie inside the block, at most `hoechstens`.
std::string_view wert_bytes(std::string_view d, const Block& b, std::size_t hoechstens) {
    if (b.wert >= b.ende) return {};
    return d.substr(b.wert, std::min(hoechstens, b.ende - b.wert));
}

std::string hex4(std::uint16_t zahl) {
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string aus(4, '0');
    for (int i = 3; i >= 0; --i, zahl = static_cast<std::uint16_t>(zahl >> 4)) aus[static_cast<std::size_t>(i)] = ziffern[zahl & 0xF];
    return aus;
}

}  // namespace

std::optional<std::string> versionswert_lesen(std::string_view daten, std::string_view code, std::string_view name) {
    auto block = block_finden(daten, {"StringFileInfo", code, name});
    if (!block || block->wert_laenge == 0) return std::nullopt;
    std::string_view roh = wert_bytes(daten, *block, 2 * std::min<std::size_t>(block->wert_laenge, VERSIONSWERT_GRENZE));
    std::size_t einheiten = roh.size() / 2;
    for (std::size_t i = 0; i < einheiten; ++i)
        if (u16(roh, 2 * i) == 0) einheiten = i;
    std::string text = dekodieren(roh.substr(0, 2 * einheiten), "UTF-16LE");
    std::string_view getrimmt = trimmen(text);
    if (getrimmt.empty()) return std::nullopt;
    return std::string(getrimmt);
}

std::string fassung_saeubern(std::string_view text) {
    std::string_view t = trimmen(text);
    std::string aus;
    for (char c : t) {
        const bool erlaubt = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '+' || c == '-';
        if (!erlaubt || aus.size() == FASSUNG_GRENZE) break;
        aus.push_back(c);
    }
    return aus;
}

ExeFassung versionsdaten_auswerten(std::string_view daten) {
    std::vector<std::string> codes;
    if (auto liste = block_finden(daten, {"VarFileInfo", "Translation"})) {
        std::string_view roh = wert_bytes(daten, *liste, liste->wert_laenge);
        for (std::size_t i = 0; i + 4 <= roh.size() && codes.size() < UEBERSETZUNGEN_GRENZE; i += 4)
            codes.push_back(hex4(u16(roh, i)) + hex4(u16(roh, i + 2)));
    }
    for (std::string_view code : ERSATZ_CODES) codes.emplace_back(code);

    for (const auto& code : codes) {
        auto produkt = versionswert_lesen(daten, code, "ProductName");
        auto version = versionswert_lesen(daten, code, "ProductVersion");
        if (!produkt && !version) continue;
        ExeFassung fassung;
        fassung.produkt = std::move(produkt);
        if (version)
            if (auto sauber = fassung_saeubern(*version); !sauber.empty()) fassung.version = std::move(sauber);
        return fassung;
    }
    return {};
}

std::optional<std::string> versionsdaten_lesen(const std::filesystem::path& pfad) {
    try {
        std::error_code fehler;
        auto datei = plattform::Lesedatei::oeffnen(pfad, fehler);
        if (!datei) return std::nullopt;
        auto groesse = datei->groesse();
        if (!groesse) return std::nullopt;
        PeDatei pe(*datei, *groesse);
        std::uint32_t basis = 0;
        if (!pe.koepfe_lesen(basis)) return std::nullopt;
        Ressourcen baum(pe, basis);
        auto arten = baum.unterverzeichnis(0, RT_VERSION);
        if (!arten) return std::nullopt;
        auto sprachen = baum.unterverzeichnis(*arten, VS_VERSION_INFO);
        if (!sprachen) return std::nullopt;
        auto eintrag = baum.sprachdaten(*sprachen);
        if (!eintrag) return std::nullopt;
        return baum.daten(*eintrag);
    } catch (const std::exception&) {
        return std::nullopt;  // out of memory for a header table: no version
    }
}

std::optional<std::uint16_t> pe_maschine_lesen(const std::filesystem::path& pfad) {
    std::error_code fehler;
    auto datei = plattform::Lesedatei::oeffnen(pfad, fehler);
    if (!datei) return std::nullopt;
    unsigned char puffer[PE_KOPF_GRENZE];
    std::size_t gelesen = 0;
    while (gelesen < sizeof puffer) {
        const std::size_t n = datei->lesen(puffer + gelesen, sizeof puffer - gelesen, fehler);
        if (fehler) return std::nullopt;
        if (n == 0) break;
        gelesen += n;
    }
    if (gelesen < 64 || puffer[0] != 'M' || puffer[1] != 'Z') return std::nullopt;
    const std::uint64_t pe = u32(puffer + 0x3C);
    if (gelesen < pe + 6) return std::nullopt;
    if (puffer[pe] != 'P' || puffer[pe + 1] != 'E' || puffer[pe + 2] != 0 || puffer[pe + 3] != 0) return std::nullopt;
    return u16(puffer + pe + 4);
}

ExeFassung exe_fassung_lesen(const std::filesystem::path& pfad) {
    auto daten = versionsdaten_lesen(pfad);
    if (!daten) return {};
    try {
        return versionsdaten_auswerten(*daten);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace tarnwick
