// Small helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <string>

namespace testhilfe {

namespace fs = std::filesystem;

// A fresh private folder, removed with everything in it when the object goes.
class TempOrdner {
public:
    TempOrdner();
    ~TempOrdner();
    TempOrdner(const TempOrdner&) = delete;
    TempOrdner& operator=(const TempOrdner&) = delete;
    const fs::path& pfad() const { return pfad_; }
    fs::path operator/(const fs::path& teil) const { return pfad_ / teil; }

private:
    fs::path pfad_;
};

std::string lesen(const fs::path& pfad);
void schreiben(const fs::path& pfad, const std::string& inhalt);

// Sets an environment variable for the lifetime of the object and restores the old value.
class Umgebung {
public:
    Umgebung(std::string name, const char* wert);  // nullptr unsets
    ~Umgebung();

private:
    std::string name_;
    bool hatte_ = false;
    std::string alt_;
};

// A folder of the source tree (tests/fixtures, ui, ...).
fs::path quelle(const fs::path& teil);

}  // namespace testhilfe
