// What tests of file work look at: the files of a folder tree with their content, and the
// error a call throws.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "grundlage/fehler.hpp"

namespace testhilfe {

// Every regular file below `ordner` as "relative/path=content" and every link as
// "relative/path (link)", sorted; nothing for a missing folder.
std::vector<std::string> dateien_unter(const std::filesystem::path& ordner);

// The folders below `ordner` (links left out), sorted.
std::vector<std::string> ordner_unter(const std::filesystem::path& ordner);

// The Fehler that `f` throws; one with the code "kein Fehler" when it throws none.
tarnwick::Fehler fehler_von(const std::function<void()>& f);

}  // namespace testhilfe
