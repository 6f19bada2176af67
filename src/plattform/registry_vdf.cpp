// Steam's nested key-value text as a registry: "Registry" { "HKCU" { "Software" { ... } } }.
#include <fstream>
#include <sstream>
#include <vector>

#include "plattform/registry.hpp"
#include "plattform/zeichen.hpp"

namespace tarnwick::plattform {
namespace {

struct Eintrag {
    std::string schluessel;
    std::optional<std::string> wert;  // none: a key with entries below it
    std::vector<Eintrag> kinder;
};

// A reader of Steam's KeyValues text: quoted or bare tokens, braces, "//" comments and
// platform conditions in brackets (skipped).
class Leser {
public:
    explicit Leser(std::string_view text) : t_(text) {}

    // False when the text is not well formed.
    bool eintraege(std::vector<Eintrag>& aus, int tiefe, bool innen) {
        if (tiefe > 64) return false;  // hostile nesting
        for (;;) {
            auto art = naechstes();
            if (art == Token::Ende) return !innen;
            if (art == Token::Zu) return innen;
            if (art != Token::Wort) return false;
            Eintrag e;
            e.schluessel = std::move(wort_);
            art = naechstes();
            if (art == Token::Wort) {
                e.wert = std::move(wort_);
            } else if (art == Token::Auf) {
                if (!eintraege(e.kinder, tiefe + 1, true)) return false;
            } else {
                return false;
            }
            aus.push_back(std::move(e));
        }
    }

private:
    enum class Token { Wort, Auf, Zu, Ende, Fehler };

    Token naechstes() {
        for (;;) {
            leerraum();
            if (i_ >= t_.size()) return Token::Ende;
            char c = t_[i_];
            if (c == '{') return ++i_, Token::Auf;
            if (c == '}') return ++i_, Token::Zu;
            if (c == '"') {
                if (!zitat()) return Token::Fehler;
            } else {
                nackt();
            }
            if (!wort_.empty() && wort_.front() == '[' && !zitiert_) continue;  // [$WIN32] and the like
            return Token::Wort;
        }
    }

    void leerraum() {
        while (i_ < t_.size()) {
            char c = t_[i_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++i_;
            } else if (c == '/' && i_ + 1 < t_.size() && t_[i_ + 1] == '/') {
                while (i_ < t_.size() && t_[i_] != '\n') ++i_;
            } else {
                break;
            }
        }
    }

    bool zitat() {
        zitiert_ = true;
        wort_.clear();
        ++i_;
        while (i_ < t_.size()) {
            char c = t_[i_++];
            if (c == '"') return true;
            if (c == '\\' && i_ < t_.size()) {
                char n = t_[i_];
                if (n == '\\' || n == '"') wort_ += n, ++i_;
                else if (n == 'n') wort_ += '\n', ++i_;
                else if (n == 't') wort_ += '\t', ++i_;
                else wort_ += c;  // unknown sequences stay as written
                continue;
            }
            wort_ += c;
        }
        return false;  // unterminated
    }

    void nackt() {
        zitiert_ = false;
        wort_.clear();
        while (i_ < t_.size()) {
            char c = t_[i_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}' || c == '"') break;
            wort_ += c;
            ++i_;
        }
    }

    std::string_view t_;
    std::size_t i_ = 0;
    std::string wort_;
    bool zitiert_ = false;
};

const Eintrag* kind(const std::vector<Eintrag>& eintraege, std::string_view name, bool wert) {
    for (const auto& e : eintraege)
        if (e.wert.has_value() == wert && ascii_gleich(e.schluessel, name)) return &e;
    return nullptr;
}

const char* wurzel_name(Hauptschluessel w) {
    switch (w) {
        case Hauptschluessel::HKCU: return "HKCU";
        case Hauptschluessel::HKLM: return "HKLM";
        case Hauptschluessel::HKCR: return "HKCR";
    }
    return "";
}

class VdfRegistry : public Registry {
public:
    explicit VdfRegistry(std::filesystem::path datei) : datei_(std::move(datei)) {}

    std::optional<std::string> text(Hauptschluessel wurzel, std::string_view schluessel,
                                    std::string_view name) override {
        std::ifstream ein(datei_, std::ios::binary);
        if (!ein) return std::nullopt;
        std::ostringstream s;
        s << ein.rdbuf();
        if (!ein && !ein.eof()) return std::nullopt;
        std::string inhalt = s.str();

        std::vector<Eintrag> baum;
        if (!Leser(inhalt).eintraege(baum, 0, false)) return std::nullopt;
        // The file's one top key ("Registry") holds the roots.
        const Eintrag* oben = nullptr;
        for (const auto& e : baum)
            if (!e.wert) {
                oben = &e;
                break;
            }
        if (!oben) return std::nullopt;
        const Eintrag* knoten = kind(oben->kinder, wurzel_name(wurzel), false);
        std::size_t anfang = 0;
        while (knoten && anfang <= schluessel.size()) {
            auto ende = schluessel.find('\\', anfang);
            if (ende == std::string_view::npos) ende = schluessel.size();
            auto teil = schluessel.substr(anfang, ende - anfang);
            if (!teil.empty()) knoten = kind(knoten->kinder, teil, false);
            anfang = ende + 1;
        }
        if (!knoten) return std::nullopt;
        const Eintrag* wert = kind(knoten->kinder, name, true);
        if (!wert || !gueltiges_utf8(*wert->wert)) return std::nullopt;
        return wert->wert;
    }

private:
    std::filesystem::path datei_;
};

}  // namespace

std::unique_ptr<Registry> vdf_registry(std::filesystem::path datei) {
    return std::make_unique<VdfRegistry>(std::move(datei));
}

}  // namespace tarnwick::plattform
