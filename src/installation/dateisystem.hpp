// The installation's names for the platform's file-system interface (plattform/dateisystem.hpp).
#pragma once

#include <filesystem>
#include <system_error>

#include "plattform/dateisystem.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

using plattform::Ausgabe;
using plattform::Dateisystem;
using plattform::Schreibart;

// The real file system.
inline Dateisystem& echtes_dateisystem() { return plattform::system_dateisystem(); }

// Removes what stands at `pfad` through `ds`: a file or a link, or a folder with everything
// in it, where links and mount points inside are deleted as entries, never followed or
// entered; a read-only file is made writable first. Goes on past failures. Empty when nothing
// is left at `pfad` (also when there was nothing), else the first failure.
std::error_code baum_loeschen(const fs::path& pfad, Dateisystem& ds);

// The kind of a system error, as `fehler_aus_art` takes it; io_error for one without a
// portable kind.
std::errc fehlerart(const std::error_code& fehler);

}  // namespace tarnwick
