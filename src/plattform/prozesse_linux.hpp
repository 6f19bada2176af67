// Linux only: the process queries over a folder laid out like /proc.
#pragma once

#include <filesystem>
#include <memory>

#include "plattform/prozesse.hpp"

namespace tarnwick::plattform {

// A process seam whose queries read `ordner` in place of /proc (a test's own view of the
// process list: links to the entries it shows, entries it makes up); its starts, looks and
// waits are the system's.
std::unique_ptr<Prozesse> proc_prozesse(std::filesystem::path ordner);

}  // namespace tarnwick::plattform
