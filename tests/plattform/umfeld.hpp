// What the tests that run on both systems need around the platform layer: a temporary
// folder, environment variables, files, a loopback client and the programs they start. One
// implementation per system (umfeld_linux.cpp, umfeld_windows.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plattform/prozesse.hpp"

namespace umfeld {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it when the object goes.
class TempOrdner {
public:
    TempOrdner();
    ~TempOrdner();
    TempOrdner(const TempOrdner&) = delete;
    TempOrdner& operator=(const TempOrdner&) = delete;
    const fs::path& pfad() const { return pfad_; }
    fs::path operator/(const std::string& utf8) const;

private:
    fs::path pfad_;
};

// Sets (a value) or removes (none) an environment variable for the object's life.
class Umgebung {
public:
    Umgebung(std::string name, std::optional<std::string> wert);
    ~Umgebung();
    Umgebung(const Umgebung&) = delete;
    Umgebung& operator=(const Umgebung&) = delete;

private:
    std::string name_;
    std::optional<std::string> alt_;
};

void schreiben(const fs::path& pfad, const std::string& inhalt);
// The file's bytes; none when it cannot be read.
std::optional<std::string> lesen(const fs::path& pfad);
// The path as UTF-8 text, and a path from UTF-8 text.
std::string text(const fs::path& pfad);
inline fs::path pfad(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// Asks until `bedingung` holds, at most `grenze`.
bool warten_bis(const std::function<bool()>& bedingung, std::chrono::milliseconds grenze = std::chrono::seconds(20));

// A blocking client on 127.0.0.1.
class Klient {
public:
    explicit Klient(int port);  // throws std::runtime_error when it cannot connect
    ~Klient();
    Klient(const Klient&) = delete;
    Klient& operator=(const Klient&) = delete;
    void senden(const std::string& bytes);
    // Reads until `laenge` bytes have come or the peer closes.
    std::string empfangen(std::size_t laenge);
    void schliessen();

private:
    std::intptr_t s_;
};

// Commands for the programs the tests start.
using tarnwick::plattform::Prozessbefehl;
Prozessbefehl befehl_ende(std::uint32_t code);          // ends at once with that code
Prozessbefehl befehl_warten();                          // runs until it is ended
// Writes its arguments after the first two, one a line, into `datei`.
Prozessbefehl befehl_argumente(const fs::path& datei, std::vector<std::string> argumente);
// Writes the variable's value (or "-" when it is unset) into `datei`.
Prozessbefehl befehl_umgebung(const std::string& name, const fs::path& datei);
// Writes its working folder into `datei`.
Prozessbefehl befehl_ordner(const fs::path& datei);
// Starts a helper that runs until it is ended and writes its id, then waits itself.
Prozessbefehl befehl_enkel(const fs::path& datei);

// Whether the tests run under Wine, which leaves some checks of Windows out.
bool unter_wine();

// Whether a process of that id is still alive (not ended, not merely waiting to be reaped).
bool lebt(tarnwick::plattform::Pid pid);

}  // namespace umfeld
