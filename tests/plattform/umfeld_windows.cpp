#include "umfeld.hpp"

#include "plattform/breit_windows.hpp"

#include <winsock2.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace umfeld {

using tarnwick::plattform::breit;

namespace {

fs::path neben_mir(const wchar_t* name) {
    std::wstring selbst(32768, L'\0');
    selbst.resize(GetModuleFileNameW(nullptr, selbst.data(), static_cast<DWORD>(selbst.size())));
    return fs::path(selbst).parent_path() / name;
}

Prozessbefehl hilfe(std::vector<std::string> argumente) {
    Prozessbefehl b;
    b.programm = neben_mir(L"tarnwick_hilfe.exe");
    b.argumente = std::move(argumente);
    return b;
}

}  // namespace

TempOrdner::TempOrdner() {
    std::random_device zufall;
    for (int i = 0; i < 100; ++i) {
        fs::path p = fs::temp_directory_path() / (L"tarnwick-plattform-" + std::to_wstring(zufall()));
        if (CreateDirectoryW(p.c_str(), nullptr)) {
            pfad_ = p;
            return;
        }
    }
    throw std::runtime_error("CreateDirectoryW");
}

TempOrdner::~TempOrdner() {
    std::error_code ec;
    fs::remove_all(pfad_, ec);
}

fs::path TempOrdner::operator/(const std::string& utf8) const { return pfad_ / breit(utf8); }

Umgebung::Umgebung(std::string name, std::optional<std::string> wert) : name_(std::move(name)) {
    if (auto a = tarnwick::plattform::umgebung_breit(breit(name_).c_str())) alt_ = tarnwick::plattform::schmal_ersetzt(*a);
    SetEnvironmentVariableW(breit(name_).c_str(), wert ? breit(*wert).c_str() : nullptr);
}

Umgebung::~Umgebung() { SetEnvironmentVariableW(breit(name_).c_str(), alt_ ? breit(*alt_).c_str() : nullptr); }

std::string text(const fs::path& pfad) { return tarnwick::plattform::schmal_ersetzt(pfad.native()); }

Klient::Klient(int port) {
    WSADATA daten{};
    WSAStartup(MAKEWORD(2, 2), &daten);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in adr{};
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adr.sin_port = htons(static_cast<u_short>(port));
    if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&adr), sizeof adr) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        throw std::runtime_error("connect");
    }
    s_ = static_cast<std::intptr_t>(s);
}

Klient::~Klient() { schliessen(); }

void Klient::senden(const std::string& bytes) {
    if (send(static_cast<SOCKET>(s_), bytes.data(), static_cast<int>(bytes.size()), 0) != static_cast<int>(bytes.size()))
        throw std::runtime_error("send");
}

std::string Klient::empfangen(std::size_t laenge) {
    std::string aus;
    char puffer[4096];
    while (aus.size() < laenge) {
        int n = recv(static_cast<SOCKET>(s_), puffer, sizeof puffer, 0);
        if (n <= 0) break;
        aus.append(puffer, static_cast<std::size_t>(n));
    }
    return aus;
}

void Klient::schliessen() {
    if (s_ != static_cast<std::intptr_t>(INVALID_SOCKET)) closesocket(static_cast<SOCKET>(s_));
    s_ = static_cast<std::intptr_t>(INVALID_SOCKET);
}

Prozessbefehl befehl_ende(std::uint32_t code) { return hilfe({"ende", std::to_string(code)}); }
Prozessbefehl befehl_warten() { return hilfe({"warten"}); }

Prozessbefehl befehl_argumente(const fs::path& datei, std::vector<std::string> argumente) {
    argumente.insert(argumente.begin(), {"argumente", text(datei)});
    return hilfe(std::move(argumente));
}

Prozessbefehl befehl_umgebung(const std::string& name, const fs::path& datei) {
    return hilfe({"umgebung", name, text(datei)});
}

Prozessbefehl befehl_ordner(const fs::path& datei) { return hilfe({"ordner", text(datei)}); }
Prozessbefehl befehl_enkel(const fs::path& datei) { return hilfe({"enkel", text(datei)}); }

bool unter_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool lebt(tarnwick::plattform::Pid pid) {
    tarnwick::plattform::Griff h(OpenProcess(SYNCHRONIZE, FALSE, pid));
    return h && WaitForSingleObject(h.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace umfeld
