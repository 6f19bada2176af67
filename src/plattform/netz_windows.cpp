#include "plattform/netz.hpp"

// Windows without its old socket header first, then Winsock 2.
#include "plattform/breit_windows.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include <mutex>
#include <system_error>

namespace tarnwick::plattform {
namespace {

[[noreturn]] void werfen(int code, const char* schritt) {
    throw std::system_error(code, std::system_category(), schritt);
}

// Winsock is started once for the process and stays up until it ends.
void winsock_starten() {
    static std::once_flag einmal;
    static int fehler = 0;
    std::call_once(einmal, [] {
        WSADATA daten{};
        fehler = WSAStartup(MAKEWORD(2, 2), &daten);
    });
    if (fehler) werfen(fehler, "WSAStartup");
}

bool nicht_blockierend(SOCKET s) {
    u_long an = 1;
    return ioctlsocket(s, FIONBIO, &an) == 0;
}

class Socket final : public Verbindung {
public:
    explicit Socket(SOCKET s) : s_(s) {}
    ~Socket() override { closesocket(s_); }
    std::optional<std::string> lesen() override {
        char puffer[4096];
        std::string aus;
        for (;;) {
            const int n = recv(s_, puffer, sizeof puffer, 0);
            if (n > 0) {
                aus.append(puffer, static_cast<std::size_t>(n));
                if (aus.size() >= sizeof puffer) return aus;
                continue;
            }
            if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return aus;
            if (!aus.empty()) return aus;  // the end is seen at the next read
            return std::nullopt;
        }
    }
    void senden(std::string_view bytes) override {
        while (!bytes.empty()) {
            const int stueck = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
            const int n = send(s_, bytes.data(), stueck, 0);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
                WSAPOLLFD p{s_, POLLWRNORM, 0};
                if (WSAPoll(&p, 1, 1000) > 0) continue;
            }
            return;  // the browser went away or takes nothing; nothing to report
        }
    }

private:
    SOCKET s_;
};

class Loopback final : public Lauscher {
public:
    Loopback() {
        winsock_starten();
        // Not inherited by the programs the launcher starts.
        s_ = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (s_ == INVALID_SOCKET) werfen(WSAGetLastError(), "socket");
        // No other program may bind the same port beside it and take the browser's call.
        BOOL exklusiv = TRUE;
        if (setsockopt(s_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exklusiv), sizeof exklusiv) != 0)
            schliessen_und_werfen("setsockopt");
        sockaddr_in adr{};
        adr.sin_family = AF_INET;
        adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        adr.sin_port = 0;
        if (bind(s_, reinterpret_cast<sockaddr*>(&adr), sizeof adr) != 0) schliessen_und_werfen("bind");
        if (listen(s_, 16) != 0) schliessen_und_werfen("listen");
        if (!nicht_blockierend(s_)) schliessen_und_werfen("ioctlsocket");
        int laenge = sizeof adr;
        if (getsockname(s_, reinterpret_cast<sockaddr*>(&adr), &laenge) != 0) schliessen_und_werfen("getsockname");
        port_ = ntohs(adr.sin_port);
    }
    ~Loopback() override { closesocket(s_); }
    int port() const override { return port_; }
    std::unique_ptr<Verbindung> annehmen() override {
        SOCKET c = accept(s_, nullptr, nullptr);
        if (c == INVALID_SOCKET) return nullptr;
        // An accepted socket takes the listener's mode, but it is set once more to be sure.
        if (!nicht_blockierend(c)) {
            closesocket(c);
            return nullptr;
        }
        return std::make_unique<Socket>(c);
    }

private:
    [[noreturn]] void schliessen_und_werfen(const char* schritt) {
        const int code = WSAGetLastError();
        closesocket(s_);
        werfen(code, schritt);
    }
    SOCKET s_ = INVALID_SOCKET;
    int port_ = 0;
};

class SystemNetz final : public Netz {
public:
    std::unique_ptr<Lauscher> lauschen() override { return std::make_unique<Loopback>(); }
};

}  // namespace

std::shared_ptr<Netz> system_netz() {
    static auto n = std::make_shared<SystemNetz>();
    return n;
}

}  // namespace tarnwick::plattform
