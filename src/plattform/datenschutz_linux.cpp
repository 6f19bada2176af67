#include "plattform/datenschutz_linux.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "plattform/dateisystem.hpp"
#include "plattform/system.hpp"

namespace tarnwick::plattform {
namespace {

constexpr std::size_t SCHLUESSEL = 32;
constexpr std::size_t NONCE = 12;
constexpr std::size_t TAG = 16;
// EVP takes int lengths: longer inputs go through in pieces.
constexpr std::size_t STUECK = std::size_t{1} << 30;

using Schluessel = std::array<unsigned char, SCHLUESSEL>;

enum class Stand { da, fehlt, abgelehnt };

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

Stand schluessel_lesen(const fs::path& datei, uid_t besitzer, Schluessel& aus) {
    // Not following a link, not blocking on a FIFO: the checks apply to what is opened.
    Fd f{::open(datei.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (f.fd < 0) return errno == ENOENT ? Stand::fehlt : Stand::abgelehnt;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != besitzer || (st.st_mode & 077) != 0 ||
        st.st_size != static_cast<off_t>(SCHLUESSEL))
        return Stand::abgelehnt;
    std::size_t gelesen = 0;
    while (gelesen < SCHLUESSEL) {
        ssize_t n = ::read(f.fd, aus.data() + gelesen, SCHLUESSEL - gelesen);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Stand::abgelehnt;
        gelesen += static_cast<std::size_t>(n);
    }
    return Stand::da;
}

// Each missing folder of the way with mode 0700: the key's folder is nobody else's business.
bool ordner_anlegen_privat(const fs::path& ordner) {
    fs::path weg;
    for (const auto& teil : ordner) {
        weg /= teil;
        if (::mkdir(weg.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Writes a new key beside `datei` and moves it into place unless one stands there already.
// True when a key file stands there afterwards, whoever made it.
bool schluessel_anlegen(const fs::path& datei) {
    if (!ordner_anlegen_privat(datei.parent_path())) return false;
    std::string muster = datei.string() + ".XXXXXX";
    Fd f{::mkstemp(muster.data())};  // mode 0600
    if (f.fd < 0) return false;
    Schluessel neu{};
    bool gut = RAND_bytes(neu.data(), static_cast<int>(neu.size())) == 1 && ::fchmod(f.fd, 0600) == 0;
    std::size_t geschrieben = 0;
    while (gut && geschrieben < SCHLUESSEL) {
        ssize_t n = ::write(f.fd, neu.data() + geschrieben, SCHLUESSEL - geschrieben);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) gut = false;
        else geschrieben += static_cast<std::size_t>(n);
    }
    OPENSSL_cleanse(neu.data(), neu.size());
    gut = gut && ::fsync(f.fd) == 0;
    gut = ::close(std::exchange(f.fd, -1)) == 0 && gut;
    if (gut) {
        auto fehler = umbenennen_ohne_ersetzen(muster, datei);
        gut = !fehler || fehler == std::errc::file_exists;
    }
    ::unlink(muster.c_str());  // gone already when it was moved
    if (Fd ordner{::open(datei.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}; ordner.fd >= 0)
        ::fsync(ordner.fd);
    return gut;
}

struct Kontext {
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    ~Kontext() { EVP_CIPHER_CTX_free(c); }
};

bool zusatz_geben(EVP_CIPHER_CTX* c, bool verschluesseln, std::string_view zusatz) {
    int n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(zusatz.data());
    return zusatz.empty() || (verschluesseln ? EVP_EncryptUpdate(c, nullptr, &n, p, static_cast<int>(zusatz.size()))
                                             : EVP_DecryptUpdate(c, nullptr, &n, p, static_cast<int>(zusatz.size()))) == 1;
}

// GCM is a stream mode: every piece gives exactly as many bytes as it takes.
bool stueckweise(EVP_CIPHER_CTX* c, bool verschluesseln, const unsigned char* ein, std::size_t laenge,
                 unsigned char* aus) {
    while (laenge > 0) {
        int stueck = static_cast<int>(std::min(laenge, STUECK));
        int n = 0;
        int ok = verschluesseln ? EVP_EncryptUpdate(c, aus, &n, ein, stueck) : EVP_DecryptUpdate(c, aus, &n, ein, stueck);
        if (ok != 1 || n != stueck) return false;
        ein += stueck;
        aus += stueck;
        laenge -= static_cast<std::size_t>(stueck);
    }
    return true;
}

class SchluesselDatenschutz final : public Datenschutz {
public:
    SchluesselDatenschutz(fs::path datei, uid_t besitzer) : datei_(std::move(datei)), besitzer_(besitzer) {}
    ~SchluesselDatenschutz() override { OPENSSL_cleanse(schluessel_.data(), schluessel_.size()); }

    std::optional<std::string> schuetzen(std::string_view klartext, std::string_view entropie) override {
        Schluessel s;
        if (klartext.size() > DATENSCHUTZ_GRENZE || entropie.size() > DATENSCHUTZ_GRENZE || !schluessel(s))
            return std::nullopt;
        std::string aus(NONCE + klartext.size() + TAG, '\0');
        auto* p = reinterpret_cast<unsigned char*>(aus.data());
        Kontext k;
        int n = 0;
        bool gut = k.c && RAND_bytes(p, NONCE) == 1 &&
                   EVP_EncryptInit_ex(k.c, EVP_aes_256_gcm(), nullptr, s.data(), p) == 1 && zusatz_geben(k.c, true, entropie) &&
                   stueckweise(k.c, true, reinterpret_cast<const unsigned char*>(klartext.data()), klartext.size(), p + NONCE) &&
                   EVP_EncryptFinal_ex(k.c, p + NONCE + klartext.size(), &n) == 1 &&
                   EVP_CIPHER_CTX_ctrl(k.c, EVP_CTRL_GCM_GET_TAG, TAG, p + NONCE + klartext.size()) == 1;
        OPENSSL_cleanse(s.data(), s.size());
        if (!gut) return std::nullopt;
        return aus;
    }

    std::optional<std::string> oeffnen(std::string_view geschuetzt, std::string_view entropie) override {
        Schluessel s;
        if (geschuetzt.size() < NONCE + TAG || geschuetzt.size() > DATENSCHUTZ_GRENZE ||
            entropie.size() > DATENSCHUTZ_GRENZE || !schluessel(s))
            return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(geschuetzt.data());
        const std::size_t laenge = geschuetzt.size() - NONCE - TAG;
        std::string aus(laenge, '\0');
        // The tag is read from a copy: the control call takes a writable buffer.
        std::array<unsigned char, TAG> tag{};
        std::copy_n(p + NONCE + laenge, TAG, tag.begin());
        Kontext k;
        int n = 0;
        bool gut = k.c && EVP_DecryptInit_ex(k.c, EVP_aes_256_gcm(), nullptr, s.data(), p) == 1 &&
                   zusatz_geben(k.c, false, entropie) &&
                   stueckweise(k.c, false, p + NONCE, laenge, reinterpret_cast<unsigned char*>(aus.data())) &&
                   EVP_CIPHER_CTX_ctrl(k.c, EVP_CTRL_GCM_SET_TAG, TAG, tag.data()) == 1 &&
                   EVP_DecryptFinal_ex(k.c, reinterpret_cast<unsigned char*>(aus.data()) + laenge, &n) == 1;
        OPENSSL_cleanse(s.data(), s.size());
        if (!gut) {
            // Nothing of a text that failed its check leaves here.
            OPENSSL_cleanse(aus.data(), aus.size());
            return std::nullopt;
        }
        return aus;
    }

private:
    // A copy of the key; read (or made) on first use and kept once it was read.
    bool schluessel(Schluessel& aus) {
        std::lock_guard l(m_);
        if (!geladen_) {
            Stand stand = schluessel_lesen(datei_, besitzer_, schluessel_);
            if (stand == Stand::fehlt && schluessel_anlegen(datei_)) stand = schluessel_lesen(datei_, besitzer_, schluessel_);
            if (stand != Stand::da) return false;
            geladen_ = true;
        }
        aus = schluessel_;
        return true;
    }

    const fs::path datei_;
    const uid_t besitzer_;
    std::mutex m_;
    bool geladen_ = false;
    Schluessel schluessel_{};
};

}  // namespace

std::shared_ptr<Datenschutz> schluessel_datenschutz(fs::path datei, uid_t besitzer) {
    return std::make_shared<SchluesselDatenschutz>(std::move(datei), besitzer);
}

std::optional<fs::path> benutzer_schluessel_datei() {
    fs::path ordner;
    if (auto xdg = umgebung_text("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) ordner = *xdg;
    else if (auto heim = heim_ordner()) ordner = *heim / ".config";
    else return std::nullopt;
    return ordner / "tarnwick" / "datenschutz.schluessel";
}

std::shared_ptr<Datenschutz> benutzer_datenschutz() {
    static const std::shared_ptr<Datenschutz> schutz = []() -> std::shared_ptr<Datenschutz> {
        if (auto datei = benutzer_schluessel_datei()) return schluessel_datenschutz(*datei, ::geteuid());
        return kein_datenschutz();  // without a folder for the key
    }();
    return schutz;
}

}  // namespace tarnwick::plattform
