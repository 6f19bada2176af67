// Small helpers shared by the test programs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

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
    fs::path huelle_;
    fs::path pfad_;
};

std::string lesen(const fs::path& pfad);
// The SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256_hex(const std::string& daten);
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
// A program of the build folder (studio-setup, ...).
fs::path im_build(const fs::path& teil);

// Ends the test program with a message naming `was` when it is still alive after `grenze`:
// a wait that never ends fails at once instead of hanging until the test runner's limit.
class Wachhund {
public:
    explicit Wachhund(std::string was, std::chrono::seconds grenze = std::chrono::seconds(60));
    ~Wachhund();
    Wachhund(const Wachhund&) = delete;
    Wachhund& operator=(const Wachhund&) = delete;

private:
    std::string was_;
    std::mutex m_;
    std::condition_variable cv_;
    bool fertig_ = false;
    std::thread faden_;
};

// The future's value (or its exception), waited for at most `grenze`; past it the program
// ends with a message naming `was`.
template <class T>
T abwarten(std::future<T>& zukunft, const std::string& was, std::chrono::seconds grenze = std::chrono::seconds(60)) {
    Wachhund hund(was, grenze);
    return zukunft.get();
}

// Looks every millisecond until `bedingung` holds; past `grenze` the program ends with a
// message naming `was`.
void warten_bis(const std::function<bool()>& bedingung, const std::string& was,
                std::chrono::seconds grenze = std::chrono::seconds(60));

}  // namespace testhilfe
