// The one file system for tests: it does the real work but fails chosen operations on chosen
// paths, and records every operation asked of it. It serves the installation's tests, the
// data folder's writer and the platform's own.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "installation/dateisystem.hpp"

namespace testhilfe {

namespace fs = std::filesystem;

enum class Vorgang {
    ordner_anlegen,
    umbenennen,
    kopieren,
    loeschen,
    ordner_loeschen,
    schreibschutz_aufheben,
    oeffnen,
    schreiben,
    flushen,
    lesen,      // a whole-file read; also the opening of a file for reading and each read from it
    auflisten   // a folder's listing through the interface
};

class StoerDateisystem final : public tarnwick::Dateisystem {
public:
    // From now on every `vorgang` on `pfad` (either path of a rename or copy) fails with
    // `art` and changes nothing; with `mal`, only the next that many.
    void stoeren(Vorgang vorgang, const fs::path& pfad, std::errc art, int mal = -1);
    void aufheben();
    // Runs `tun` once, right before the next `vorgang` on `pfad` (either path of a rename or
    // copy) is checked and done: something else changing the disk at that moment, or a fault
    // armed only from then on.
    void vorher(Vorgang vorgang, const fs::path& pfad, std::function<void()> tun);
    // Runs `tun` right before every operation from now on (null: no more).
    void vor_jedem(std::function<void()> tun);
    // Asked before every operation from now on with what it is and its (first) path: an error
    // it returns fails the operation, what it throws reaches the caller. For faults chosen by
    // a file's name, and for counting.
    void pruefer(std::function<std::error_code(Vorgang, const fs::path&)> f);
    // One line per operation, in order: "umbenennen <von> <nach>", "schreiben <pfad>", ...;
    // a failed one ends with " !".
    std::vector<std::string> protokoll() const;

    std::error_code ordner_anlegen(const fs::path& pfad) override;
    std::error_code umbenennen(const fs::path& von, const fs::path& nach) override;
    std::error_code kopieren(const fs::path& von, const fs::path& nach) override;
    std::error_code loeschen(const fs::path& pfad) override;
    std::error_code ordner_loeschen(const fs::path& pfad) override;
    std::error_code schreibschutz_aufheben(const fs::path& pfad) override;
    std::unique_ptr<tarnwick::Ausgabe> oeffnen(const fs::path& pfad, tarnwick::Schreibart art,
                                               std::error_code& fehler) override;
    std::error_code lesen(const fs::path& pfad, std::size_t hoechstens, std::string& inhalt) override;
    std::optional<std::vector<tarnwick::plattform::Ordnereintrag>> auflisten(
        const fs::path& ordner, tarnwick::plattform::Ordnerverweis verweis, std::error_code& fehler) override;
    std::unique_ptr<tarnwick::plattform::Eingabe> lesen_oeffnen(const fs::path& pfad, std::error_code& fehler) override;
    // `ersetzen` runs through the operations above, so each of its steps can be made to fail.

    // Used by the files it opens.
    std::error_code pruefen(Vorgang vorgang, const fs::path& pfad, const fs::path& zweiter = {});
    void notieren(Vorgang vorgang, const fs::path& pfad, const fs::path& zweiter, const std::error_code& fehler);

private:
    struct Stoerung {
        Vorgang vorgang;
        fs::path pfad;
        std::errc art;
        int uebrig;  // negative: for ever
    };
    template <class F>
    std::error_code ausfuehren(Vorgang vorgang, const fs::path& pfad, const fs::path& zweiter, F&& echt);

    mutable std::mutex m_;
    struct Vorhaben {
        Vorgang vorgang;
        fs::path pfad;
        std::function<void()> tun;
    };
    std::vector<Stoerung> stoerungen_;
    std::function<void()> vor_jedem_;
    std::function<std::error_code(Vorgang, const fs::path&)> pruefer_;
    std::vector<Vorhaben> vorhaben_;
    std::vector<std::string> protokoll_;
};

// Runs `arbeit` in a child process that is killed (SIGKILL) right before its `schritt`-th
// operation on `ds` (counted from 0), as a process dies in the middle of a step. True when it
// died there, false when `arbeit` ended first; a child that fails otherwise or hangs for
// 30 s is a test failure.
bool getoetet_vor(StoerDateisystem& ds, std::size_t schritt, const std::function<void()>& arbeit);

}  // namespace testhilfe
