#include "umfeld.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace umfeld {

TempOrdner::TempOrdner() {
    std::string muster = (fs::temp_directory_path() / "tarnwick-plattform-XXXXXX").string();
    if (!::mkdtemp(muster.data())) throw std::runtime_error("mkdtemp");
    pfad_ = muster;
}

TempOrdner::~TempOrdner() {
    std::error_code ec;
    fs::remove_all(pfad_, ec);
}

fs::path TempOrdner::operator/(const std::string& utf8) const { return pfad_ / utf8; }

Umgebung::Umgebung(std::string name, std::optional<std::string> wert) : name_(std::move(name)) {
    if (const char* a = std::getenv(name_.c_str())) alt_ = a;
    if (wert) ::setenv(name_.c_str(), wert->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

Umgebung::~Umgebung() {
    if (alt_) ::setenv(name_.c_str(), alt_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

std::string text(const fs::path& pfad) { return pfad.string(); }

Klient::Klient(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in adr{};
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&adr), sizeof adr) != 0) {
        if (s >= 0) ::close(s);
        throw std::runtime_error("connect");
    }
    s_ = s;
}

Klient::~Klient() { schliessen(); }

void Klient::senden(const std::string& bytes) {
    if (::send(static_cast<int>(s_), bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("send");
}

std::string Klient::empfangen(std::size_t laenge) {
    std::string aus;
    char puffer[4096];
    while (aus.size() < laenge) {
        ssize_t n = ::recv(static_cast<int>(s_), puffer, sizeof puffer, 0);
        if (n <= 0) break;
        aus.append(puffer, static_cast<std::size_t>(n));
    }
    return aus;
}

void Klient::schliessen() {
    if (s_ >= 0) ::close(static_cast<int>(s_));
    s_ = -1;
}

namespace {

Prozessbefehl sh(const std::string& skript, std::vector<std::string> argumente = {}) {
    Prozessbefehl b;
    b.programm = "/bin/sh";
    b.argumente = {"-c", skript, "sh"};
    b.argumente.insert(b.argumente.end(), argumente.begin(), argumente.end());
    return b;
}

}  // namespace

Prozessbefehl befehl_ende(std::uint32_t code) { return sh("exit " + std::to_string(code & 0xFF)); }
// The shell stays (no exec), so that its arguments stay as they were given.
Prozessbefehl befehl_warten() { return sh("sleep 1000; :"); }

Prozessbefehl befehl_argumente(const fs::path& datei, std::vector<std::string> argumente) {
    argumente.insert(argumente.begin(), datei.string());
    return sh("d=$1; shift; : > \"$d\"; for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d\"; done", argumente);
}

Prozessbefehl befehl_umgebung(const std::string& name, const fs::path& datei) {
    return sh("if v=$(printenv \"$1\"); then printf %s \"$v\" > \"$2\"; else printf - > \"$2\"; fi", {name, datei.string()});
}

Prozessbefehl befehl_ordner(const fs::path& datei) { return sh("pwd -P | tr -d '\\n' > \"$1\"", {datei.string()}); }

Prozessbefehl befehl_enkel(const fs::path& datei) {
    return sh("sleep 1000 & echo $! > \"$1\"; wait", {datei.string()});
}

bool unter_wine() { return false; }

bool lebt(tarnwick::plattform::Pid pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string zeile;
    std::getline(stat, zeile);
    auto klammer = zeile.rfind(')');
    return !(klammer != std::string::npos && klammer + 2 < zeile.size() && zeile[klammer + 2] == 'Z');
}

}  // namespace umfeld
