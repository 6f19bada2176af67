#include "hilfe/stoer_dateisystem.hpp"

#include <cerrno>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testhilfe {
namespace {

const char* name(Vorgang v) {
    switch (v) {
        case Vorgang::ordner_anlegen: return "ordner_anlegen";
        case Vorgang::umbenennen: return "umbenennen";
        case Vorgang::kopieren: return "kopieren";
        case Vorgang::loeschen: return "loeschen";
        case Vorgang::ordner_loeschen: return "ordner_loeschen";
        case Vorgang::schreibschutz_aufheben: return "schreibschutz_aufheben";
        case Vorgang::oeffnen: return "oeffnen";
        case Vorgang::schreiben: return "schreiben";
        case Vorgang::flushen: return "flushen";
        case Vorgang::lesen: return "lesen";
        case Vorgang::auflisten: return "auflisten";
    }
    return "?";
}

class StoerAusgabe final : public tarnwick::Ausgabe {
public:
    StoerAusgabe(StoerDateisystem& ds, fs::path pfad, std::unique_ptr<tarnwick::Ausgabe> echt)
        : ds_(ds), pfad_(std::move(pfad)), echt_(std::move(echt)) {}
    std::error_code schreiben(std::string_view bytes) override {
        return weiter(Vorgang::schreiben, [&] { return echt_->schreiben(bytes); });
    }
    std::error_code flushen() override {
        return weiter(Vorgang::flushen, [&] { return echt_->flushen(); });
    }
    std::error_code schliessen() override { return echt_->schliessen(); }

private:
    template <class F>
    std::error_code weiter(Vorgang v, F&& echt) {
        auto fehler = ds_.pruefen(v, pfad_);
        if (!fehler) fehler = echt();
        ds_.notieren(v, pfad_, {}, fehler);
        return fehler;
    }
    StoerDateisystem& ds_;
    fs::path pfad_;
    std::unique_ptr<tarnwick::Ausgabe> echt_;
};

class StoerEingabe final : public tarnwick::plattform::Eingabe {
public:
    StoerEingabe(StoerDateisystem& ds, fs::path pfad, std::unique_ptr<tarnwick::plattform::Eingabe> echt)
        : ds_(ds), pfad_(std::move(pfad)), echt_(std::move(echt)) {}
    std::size_t lesen(void* ziel, std::size_t laenge, std::error_code& fehler) override {
        std::size_t n = 0;
        fehler = ds_.pruefen(Vorgang::lesen, pfad_);
        if (!fehler) n = echt_->lesen(ziel, laenge, fehler);
        ds_.notieren(Vorgang::lesen, pfad_, {}, fehler);
        return fehler ? 0 : n;
    }

private:
    StoerDateisystem& ds_;
    fs::path pfad_;
    std::unique_ptr<tarnwick::plattform::Eingabe> echt_;
};

}  // namespace

std::optional<std::vector<tarnwick::plattform::Ordnereintrag>> StoerDateisystem::auflisten(
    const fs::path& ordner, tarnwick::plattform::Ordnerverweis verweis, std::error_code& fehler) {
    std::optional<std::vector<tarnwick::plattform::Ordnereintrag>> aus;
    fehler = ausfuehren(Vorgang::auflisten, ordner, {}, [&] {
        std::error_code f;
        aus = tarnwick::echtes_dateisystem().auflisten(ordner, verweis, f);
        return f;
    });
    if (fehler) aus.reset();
    return aus;
}

std::unique_ptr<tarnwick::plattform::Eingabe> StoerDateisystem::lesen_oeffnen(const fs::path& pfad,
                                                                            std::error_code& fehler) {
    std::unique_ptr<tarnwick::plattform::Eingabe> echt;
    fehler = ausfuehren(Vorgang::lesen, pfad, {}, [&] {
        std::error_code f;
        echt = tarnwick::echtes_dateisystem().lesen_oeffnen(pfad, f);
        return f;
    });
    if (!echt) return nullptr;
    return std::make_unique<StoerEingabe>(*this, pfad, std::move(echt));
}

void StoerDateisystem::stoeren(Vorgang vorgang, const fs::path& pfad, std::errc art, int mal) {
    std::lock_guard l(m_);
    stoerungen_.push_back({vorgang, pfad, art, mal});
}

void StoerDateisystem::aufheben() {
    std::lock_guard l(m_);
    stoerungen_.clear();
}

void StoerDateisystem::vorher(Vorgang vorgang, const fs::path& pfad, std::function<void()> tun) {
    std::lock_guard l(m_);
    vorhaben_.push_back({vorgang, pfad, std::move(tun)});
}

std::vector<std::string> StoerDateisystem::protokoll() const {
    std::lock_guard l(m_);
    return protokoll_;
}

void StoerDateisystem::vor_jedem(std::function<void()> tun) {
    std::lock_guard l(m_);
    vor_jedem_ = std::move(tun);
}

void StoerDateisystem::pruefer(std::function<std::error_code(Vorgang, const fs::path&)> f) {
    std::lock_guard l(m_);
    pruefer_ = std::move(f);
}

std::error_code StoerDateisystem::pruefen(Vorgang vorgang, const fs::path& pfad, const fs::path& zweiter) {
    std::function<void()> tun;
    std::function<void()> jeder;
    std::function<std::error_code(Vorgang, const fs::path&)> frage;
    {
        std::lock_guard l(m_);
        jeder = vor_jedem_;
        frage = pruefer_;
        for (auto it = vorhaben_.begin(); it != vorhaben_.end(); ++it)
            if (it->vorgang == vorgang && (it->pfad == pfad || (!zweiter.empty() && it->pfad == zweiter))) {
                tun = std::move(it->tun);
                vorhaben_.erase(it);
                break;
            }
    }
    // Outside the lock: it may arm faults or use the file system itself.
    if (jeder) jeder();
    if (tun) tun();
    if (frage)
        if (auto fehler = frage(vorgang, pfad)) return fehler;
    std::lock_guard l(m_);
    for (auto& s : stoerungen_)
        if (s.uebrig != 0 && s.vorgang == vorgang && (s.pfad == pfad || (!zweiter.empty() && s.pfad == zweiter))) {
            if (s.uebrig > 0) --s.uebrig;
            return std::make_error_code(s.art);
        }
    return {};
}

void StoerDateisystem::notieren(Vorgang vorgang, const fs::path& pfad, const fs::path& zweiter,
                                const std::error_code& fehler) {
    std::string zeile = std::string(name(vorgang)) + " " + pfad.string();
    if (!zweiter.empty()) zeile += " " + zweiter.string();
    if (fehler) zeile += " !";
    std::lock_guard l(m_);
    protokoll_.push_back(std::move(zeile));
}

template <class F>
std::error_code StoerDateisystem::ausfuehren(Vorgang vorgang, const fs::path& pfad, const fs::path& zweiter, F&& echt) {
    auto fehler = pruefen(vorgang, pfad, zweiter);
    if (!fehler) fehler = echt();
    notieren(vorgang, pfad, zweiter, fehler);
    return fehler;
}

std::error_code StoerDateisystem::ordner_anlegen(const fs::path& pfad) {
    return ausfuehren(Vorgang::ordner_anlegen, pfad, {},
                      [&] { return tarnwick::echtes_dateisystem().ordner_anlegen(pfad); });
}

std::error_code StoerDateisystem::umbenennen(const fs::path& von, const fs::path& nach) {
    return ausfuehren(Vorgang::umbenennen, von, nach,
                      [&] { return tarnwick::echtes_dateisystem().umbenennen(von, nach); });
}

std::error_code StoerDateisystem::kopieren(const fs::path& von, const fs::path& nach) {
    return ausfuehren(Vorgang::kopieren, von, nach, [&] { return tarnwick::echtes_dateisystem().kopieren(von, nach); });
}

std::error_code StoerDateisystem::loeschen(const fs::path& pfad) {
    return ausfuehren(Vorgang::loeschen, pfad, {}, [&] { return tarnwick::echtes_dateisystem().loeschen(pfad); });
}

std::error_code StoerDateisystem::ordner_loeschen(const fs::path& pfad) {
    return ausfuehren(Vorgang::ordner_loeschen, pfad, {},
                      [&] { return tarnwick::echtes_dateisystem().ordner_loeschen(pfad); });
}

std::error_code StoerDateisystem::schreibschutz_aufheben(const fs::path& pfad) {
    return ausfuehren(Vorgang::schreibschutz_aufheben, pfad, {},
                      [&] { return tarnwick::echtes_dateisystem().schreibschutz_aufheben(pfad); });
}

std::error_code StoerDateisystem::lesen(const fs::path& pfad, std::size_t hoechstens, std::string& inhalt) {
    inhalt.clear();
    return ausfuehren(Vorgang::lesen, pfad, {},
                      [&] { return tarnwick::echtes_dateisystem().lesen(pfad, hoechstens, inhalt); });
}

std::unique_ptr<tarnwick::Ausgabe> StoerDateisystem::oeffnen(const fs::path& pfad, tarnwick::Schreibart art,
                                                             std::error_code& fehler) {
    std::unique_ptr<tarnwick::Ausgabe> echt;
    fehler = ausfuehren(Vorgang::oeffnen, pfad, {}, [&] {
        std::error_code f;
        echt = tarnwick::echtes_dateisystem().oeffnen(pfad, art, f);
        return f;
    });
    if (!echt) return nullptr;
    return std::make_unique<StoerAusgabe>(*this, pfad, std::move(echt));
}

bool getoetet_vor(StoerDateisystem& ds, std::size_t schritt, const std::function<void()>& arbeit) {
    const pid_t kind = ::fork();
    if (kind < 0) {
        ADD_FAILURE() << "fork failed";
        return false;
    }
    if (kind == 0) {
        ::alarm(30);
        std::size_t n = 0;
        ds.vor_jedem([&] {
            if (n++ == schritt) ::raise(SIGKILL);
        });
        try {
            arbeit();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(kind, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return false;
    ADD_FAILURE() << "the child ended otherwise (status " << status << ")";
    return false;
}

}  // namespace testhilfe
