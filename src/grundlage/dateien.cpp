#include "grundlage/dateien.hpp"

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include <openssl/rand.h>

#include "grundlage/json.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace {

// One lock per temporary file that is being written, removed again when nobody holds or waits for it.
class Zielsperren {
public:
    void nehmen(const std::string& ziel) {
        std::unique_lock lock(m_);
        auto& eintrag = ziele_[ziel];
        ++eintrag.wartende;
        frei_.wait(lock, [&] { return !eintrag.belegt; });
        eintrag.belegt = true;
        --eintrag.wartende;
    }
    void geben(const std::string& ziel) {
        std::lock_guard lock(m_);
        auto it = ziele_.find(ziel);
        it->second.belegt = false;
        if (it->second.wartende == 0) ziele_.erase(it);
        frei_.notify_all();
    }

private:
    struct Eintrag {
        bool belegt = false;
        int wartende = 0;
    };
    std::mutex m_;
    std::condition_variable frei_;
    std::map<std::string, Eintrag> ziele_;
};

Zielsperren& zielsperren() {
    static Zielsperren s;
    return s;
}

}  // namespace

Schreibsperre::Schreibsperre(const fs::path& neu) {
    std::error_code ec;
    schluessel_ = fs::absolute(neu, ec).lexically_normal().string();
    zielsperren().nehmen(schluessel_);
}

Schreibsperre::~Schreibsperre() { zielsperren().geben(schluessel_); }

fs::path neu_pfad(const fs::path& ziel) {
    std::string name = ziel.filename().string();
    auto punkt = name.rfind('.');
    if (punkt == std::string::npos || punkt == 0) name += ".neu";
    else name = name.substr(0, punkt) + ".neu";
    return ziel.parent_path() / name;
}

void datei_ersetzen(const fs::path& ziel, std::string_view inhalt, plattform::Dateisystem& ds) {
    fs::path ordner = ziel.parent_path();
    // The data folder and what lies in it belong to the user alone.
    if (auto ec = plattform::ordner_privat_anlegen(ordner)) throw fehler_aus("datei", ec);
    // The lock belongs to the temporary file: two targets that differ only in their
    // extension (a.pdf, a.PDF) share one, and must not write it at the same time.
    fs::path neu = neu_pfad(ziel);
    Schreibsperre sperre(neu);
    if (auto ec = ds.ersetzen(ziel, neu, inhalt)) throw fehler_aus("datei", ec);
}

std::optional<std::string> datei_lesen(const fs::path& pfad, std::size_t hoechstens) {
    return plattform::datei_lesen(pfad, hoechstens);
}

void json_schreiben(const fs::path& pfad, const json& wert, plattform::Dateisystem& ds) {
    std::string text;
    try {
        text = json_text(wert);
    } catch (const JsonFehler& e) {
        throw fehler_aus_json(e);
    }
    datei_ersetzen(pfad, text, ds);
}

std::optional<json> json_lesen(const fs::path& pfad, std::size_t hoechstens, DoppelterSchluessel doppelt) {
    auto inhalt = datei_lesen(pfad, hoechstens);
    if (!inhalt) return std::nullopt;
    try {
        return json_parsen(*inhalt, doppelt);
    } catch (const JsonFehler&) {
        return std::nullopt;
    }
}

fs::path unlesbar_pfad(const fs::path& pfad, int nummer) {
    std::string name = pfad.filename().string();
    auto punkt = name.rfind('.');
    if (punkt == std::string::npos || punkt == 0) punkt = name.size();
    std::string zusatz = ".unlesbar";
    if (nummer > 1) zusatz += "-" + std::to_string(nummer);
    name.insert(punkt, zusatz);
    return pfad.parent_path() / name;
}

std::optional<fs::path> unlesbar_beiseite(const fs::path& pfad) {
    // Enough names for every broken start a user could sit through; the search ends either way.
    for (int nummer = 1; nummer <= 1000; ++nummer) {
        fs::path ziel = unlesbar_pfad(pfad, nummer);
        auto fehler = plattform::umbenennen_ohne_ersetzen(pfad, ziel);
        if (!fehler) {
            plattform::ordner_flushen(pfad.parent_path());
            return ziel;
        }
        if (fehler != std::errc::file_exists) return std::nullopt;
    }
    return std::nullopt;
}

std::string zufall_hex(std::size_t anzahl) {
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string bytes(anzahl, '\0');
    if (anzahl > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(anzahl)) != 1) {
        // Without a working random source no identifier can be trusted: this is fatal.
        std::fputs("Zufallsquelle nicht verfuegbar\n", stderr);
        std::abort();
    }
    std::string aus;
    aus.reserve(anzahl * 2);
    for (unsigned char b : bytes) {
        aus += ziffern[b >> 4];
        aus += ziffern[b & 0xF];
    }
    return aus;
}

}  // namespace tarnwick
