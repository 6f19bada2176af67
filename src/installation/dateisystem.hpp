// The file operations of the installation behind one small interface, so that tests can
// make a single operation fail on a given path (permission bits stop nothing for root).
// Reads go to the platform directly; only what changes the disk passes through here.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "plattform/dateisystem.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

using plattform::Schreibart;

// One file opened for writing.
class Ausgabe {
public:
    virtual ~Ausgabe() = default;
    virtual std::error_code schreiben(std::string_view bytes) = 0;
    virtual std::error_code flushen() = 0;  // the bytes so far onto the disk
    virtual std::error_code schliessen() = 0;
};

class Dateisystem {
public:
    virtual ~Dateisystem() = default;
    virtual std::error_code ordner_anlegen(const fs::path& pfad) = 0;
    virtual std::error_code umbenennen(const fs::path& von, const fs::path& nach) = 0;
    virtual std::error_code kopieren(const fs::path& von, const fs::path& nach) = 0;
    virtual std::error_code loeschen(const fs::path& pfad) = 0;
    virtual std::error_code ordner_loeschen(const fs::path& pfad) = 0;  // an empty folder
    virtual std::error_code schreibschutz_aufheben(const fs::path& pfad) = 0;
    // Null with `fehler` set when the file cannot be opened.
    virtual std::unique_ptr<Ausgabe> oeffnen(const fs::path& pfad, Schreibart art, std::error_code& fehler) = 0;
};

// The real file system (the platform layer's operations).
Dateisystem& echtes_dateisystem();

// Removes what stands at `pfad` through `ds`: a file or a link, or a folder with everything
// in it, where links and mount points inside are deleted as entries, never followed or
// entered; a read-only file is made writable first. Goes on past failures. Empty when nothing
// is left at `pfad` (also when there was nothing), else the first failure.
std::error_code baum_loeschen(const fs::path& pfad, Dateisystem& ds = echtes_dateisystem());

// The kind of a system error, as `fehler_aus_art` takes it; io_error for one without a
// portable kind.
std::errc fehlerart(const std::error_code& fehler);

}  // namespace tarnwick
