#include "huelle/einzelinstanz.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarnwick {
namespace {

bool adresse_setzen(sockaddr_un& a, const std::filesystem::path& pfad) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    const std::string p = pfad.string();
    if (p.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
    return true;
}

// The message: every argument, then the working folder, each ended by a NUL byte.
void weitergeben(const std::filesystem::path& pfad, const std::vector<std::string>& argumente,
                 const std::string& arbeitsordner) {
    sockaddr_un a;
    if (!adresse_setzen(a, pfad)) return;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        std::string nachricht;
        for (const auto& arg : argumente) nachricht.append(arg).push_back('\0');
        nachricht.append(arbeitsordner).push_back('\0');
        const char* p = nachricht.data();
        std::size_t rest = nachricht.size();
        while (rest > 0) {
            ssize_t n = send(s, p, rest, MSG_NOSIGNAL);
            if (n <= 0) break;
            p += n;
            rest -= static_cast<std::size_t>(n);
        }
    }
    close(s);
}

}  // namespace

std::unique_ptr<Einzelinstanz> Einzelinstanz::beanspruchen(const std::filesystem::path& ordner, const std::string& kennung,
                                                          const std::vector<std::string>& argumente,
                                                          const std::string& arbeitsordner, ZweiteInstanz rueckruf) {
    std::unique_ptr<Einzelinstanz> ich(new Einzelinstanz);
    std::error_code ec;
    std::filesystem::create_directories(ordner, ec);
    const auto sperrdatei = ordner / (kennung + ".lock");
    ich->steckdose_ = ordner / (kennung + ".sock");
    ich->sperre_ = open(sperrdatei.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (ich->sperre_ < 0) return ich;
    if (flock(ich->sperre_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            close(ich->sperre_);
            ich->sperre_ = -1;
            return ich;
        }
        weitergeben(ich->steckdose_, argumente, arbeitsordner);
        return nullptr;
    }
    // We hold the lock, so a socket file left there is from an instance that has ended.
    unlink(ich->steckdose_.c_str());
    sockaddr_un a;
    if (!adresse_setzen(a, ich->steckdose_)) return ich;
    ich->hoerer_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ich->hoerer_ < 0) return ich;
    if (bind(ich->hoerer_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ich->hoerer_, 8) != 0) {
        close(ich->hoerer_);
        ich->hoerer_ = -1;
        return ich;
    }
    ich->rueckruf_ = std::move(rueckruf);
    ich->faden_ = std::thread([p = ich.get()] { p->horchen(); });
    return ich;
}

void Einzelinstanz::horchen() {
    for (;;) {
        int c = accept4(hoerer_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // shut down
        }
        std::string nachricht;
        char puffer[4096];
        for (;;) {
            ssize_t n = recv(c, puffer, sizeof puffer, 0);
            if (n <= 0) break;
            nachricht.append(puffer, static_cast<std::size_t>(n));
            if (nachricht.size() > (1u << 20)) break;  // nobody sends this much
        }
        close(c);
        std::vector<std::string> teile;
        std::size_t anfang = 0;
        for (std::size_t i = 0; i < nachricht.size(); ++i)
            if (nachricht[i] == '\0') {
                teile.emplace_back(nachricht, anfang, i - anfang);
                anfang = i + 1;
            }
        std::string ordner;
        if (!teile.empty()) {
            ordner = std::move(teile.back());
            teile.pop_back();
        }
        if (rueckruf_) rueckruf_(std::move(teile), std::move(ordner));
    }
}

Einzelinstanz::~Einzelinstanz() {
    if (hoerer_ >= 0) {
        shutdown(hoerer_, SHUT_RDWR);
        if (faden_.joinable()) faden_.join();
        close(hoerer_);
        unlink(steckdose_.c_str());
    }
    if (sperre_ >= 0) close(sperre_);
}

}  // namespace tarnwick
