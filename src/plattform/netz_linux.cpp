#include "plattform/netz.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tarnwick::plattform {
namespace {

[[noreturn]] void werfen(const char* schritt) { throw std::system_error(errno, std::generic_category(), schritt); }

class Socket final : public Verbindung {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() override { ::close(fd_); }
    std::optional<std::string> lesen() override {
        char puffer[4096];
        std::string aus;
        for (;;) {
            ssize_t n = ::recv(fd_, puffer, sizeof puffer, MSG_DONTWAIT);
            if (n > 0) {
                aus.append(puffer, static_cast<std::size_t>(n));
                if (aus.size() >= sizeof puffer) return aus;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return aus;
            if (!aus.empty()) return aus;  // the end is seen at the next read
            return std::nullopt;
        }
    }
    void senden(std::string_view bytes) override {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, 1000) > 0) continue;
            }
            return;  // the browser went away or takes nothing; nothing to report
        }
    }

private:
    int fd_;
};

class Loopback final : public Lauscher {
public:
    Loopback() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) werfen("socket");
        sockaddr_in adr{};
        adr.sin_family = AF_INET;
        adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        adr.sin_port = 0;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&adr), sizeof adr) != 0) schliessen_und_werfen("bind");
        if (::listen(fd_, 16) != 0) schliessen_und_werfen("listen");
        socklen_t laenge = sizeof adr;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&adr), &laenge) != 0) schliessen_und_werfen("getsockname");
        port_ = ntohs(adr.sin_port);
    }
    ~Loopback() override { ::close(fd_); }
    int port() const override { return port_; }
    std::unique_ptr<Verbindung> annehmen() override {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) return nullptr;
        return std::make_unique<Socket>(c);
    }

private:
    [[noreturn]] void schliessen_und_werfen(const char* schritt) {
        int nummer = errno;
        ::close(fd_);
        errno = nummer;
        werfen(schritt);
    }
    int fd_ = -1;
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
