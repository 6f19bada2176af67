#include "grundlage/dateien.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include <openssl/rand.h>

#include "grundlage/json.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace {

Fehler datei_fehler(int nummer) { return fehler_aus("datei", std::error_code(nummer, std::generic_category())); }

// One lock per temporary file that is being written, removed again when nobody holds or waits for it.
class Zielsperren {
public:
    void nehmen(const std::string& ziel) {
        std::unique_lock lock(m_);
        auto& eintrag = ziele_[ziel];
        ++eintrag.wartende;
        frei_.wait(lock, [&] { return !eintrag.belegt; });
        eintrag.belegt = true;
        --eintrag.wartende;
    }
    void geben(const std::string& ziel) {
        std::lock_guard lock(m_);
        auto it = ziele_.find(ziel);
        it->second.belegt = false;
        if (it->second.wartende == 0) ziele_.erase(it);
        frei_.notify_all();
    }

private:
    struct Eintrag {
        bool belegt = false;
        int wartende = 0;
    };
    std::mutex m_;
    std::condition_variable frei_;
    std::map<std::string, Eintrag> ziele_;
};

Zielsperren& zielsperren() {
    static Zielsperren s;
    return s;
}

void alles_schreiben(int fd, std::string_view inhalt) {
    while (!inhalt.empty()) {
        ssize_t n = ::write(fd, inhalt.data(), inhalt.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw datei_fehler(errno);
        }
        inhalt.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void ordner_flushen(const fs::path& ordner) {
    int fd = ::open(ordner.empty() ? "." : ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename already happened; a folder we cannot open is not an error
    ::fsync(fd);
    ::close(fd);
}

Schreibsperre::Schreibsperre(const fs::path& neu) {
    std::error_code ec;
    schluessel_ = fs::absolute(neu, ec).lexically_normal().string();
    zielsperren().nehmen(schluessel_);
}

Schreibsperre::~Schreibsperre() { zielsperren().geben(schluessel_); }

fs::path neu_pfad(const fs::path& ziel) {
    std::string name = ziel.filename().string();
    auto punkt = name.rfind('.');
    if (punkt == std::string::npos || punkt == 0) name += ".neu";
    else name = name.substr(0, punkt) + ".neu";
    return ziel.parent_path() / name;
}

void datei_ersetzen(const fs::path& ziel, std::string_view inhalt) {
    std::error_code ec;
    fs::path ordner = ziel.parent_path();
    if (!ordner.empty()) {
        fs::create_directories(ordner, ec);
        if (ec) throw fehler_aus("datei", ec);
    }
    // The lock belongs to the temporary file: two targets that differ only in their
    // extension (a.pdf, a.PDF) share one, and must not write it at the same time.
    fs::path neu = neu_pfad(ziel);
    Schreibsperre sperre(neu);

    int fd = ::open(neu.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw datei_fehler(errno);
    try {
        alles_schreiben(fd, inhalt);
        if (::fsync(fd) != 0) throw datei_fehler(errno);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throw datei_fehler(errno);
    if (::rename(neu.c_str(), ziel.c_str()) != 0) throw datei_fehler(errno);
    ordner_flushen(ordner);
}

std::optional<std::string> datei_lesen(const fs::path& pfad, std::size_t hoechstens) {
    // Not blocking: a FIFO in the file's place must not hold the reader.
    int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct Schliessen {
        int fd;
        ~Schliessen() { ::close(fd); }
    } schliessen{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // The size is checked before anything is held, and again while reading: the file may grow.
    if (static_cast<std::uint64_t>(st.st_size) > hoechstens) return std::nullopt;
    std::string inhalt;
    inhalt.reserve(static_cast<std::size_t>(st.st_size));
    char puffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, puffer, sizeof puffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return inhalt;
        if (static_cast<std::size_t>(n) > hoechstens - inhalt.size()) return std::nullopt;
        inhalt.append(puffer, static_cast<std::size_t>(n));
    }
}

void json_schreiben(const fs::path& pfad, const json& wert) {
    std::string text;
    try {
        text = json_text(wert);
    } catch (const JsonFehler& e) {
        throw fehler_aus_json(e);
    }
    datei_ersetzen(pfad, text);
}

std::optional<json> json_lesen(const fs::path& pfad, std::size_t hoechstens, DoppelterSchluessel doppelt) {
    auto inhalt = datei_lesen(pfad, hoechstens);
    if (!inhalt) return std::nullopt;
    try {
        return json_parsen(*inhalt, doppelt);
    } catch (const JsonFehler&) {
        return std::nullopt;
    }
}

fs::path unlesbar_pfad(const fs::path& pfad, int nummer) {
    std::string name = pfad.filename().string();
    auto punkt = name.rfind('.');
    if (punkt == std::string::npos || punkt == 0) punkt = name.size();
    std::string zusatz = ".unlesbar";
    if (nummer > 1) zusatz += "-" + std::to_string(nummer);
    name.insert(punkt, zusatz);
    return pfad.parent_path() / name;
}

std::optional<fs::path> unlesbar_beiseite(const fs::path& pfad) {
    // Enough names for every broken start a user could sit through; the search ends either way.
    for (int nummer = 1; nummer <= 1000; ++nummer) {
        fs::path ziel = unlesbar_pfad(pfad, nummer);
        auto fehler = plattform::umbenennen_ohne_ersetzen(pfad, ziel);
        if (!fehler) {
            ordner_flushen(pfad.parent_path());
            return ziel;
        }
        if (fehler != std::errc::file_exists) return std::nullopt;
    }
    return std::nullopt;
}

std::string zufall_hex(std::size_t anzahl) {
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string bytes(anzahl, '\0');
    if (anzahl > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(anzahl)) != 1) {
        // Without a working random source no identifier can be trusted: this is fatal.
        std::fputs("Zufallsquelle nicht verfuegbar\n", stderr);
        std::abort();
    }
    std::string aus;
    aus.reserve(anzahl * 2);
    for (unsigned char b : bytes) {
        aus += ziffern[b >> 4];
        aus += ziffern[b & 0xF];
    }
    return aus;
}

}  // namespace tarnwick
