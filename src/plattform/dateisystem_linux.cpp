/*
 * Carries out the file operations with Linux system calls and turns errno into an error code or an
 * empty optional. Functions that open something check its type or owner on the descriptor, so what
 * they checked is what they go on to use. A descriptor is closed by the function that opened it or
 * passes to a Lesedatei or Schreibdatei, which then owns it. Many calls take an empty path as the
 * current folder, but renaming, copying, deleting a file and opening one for reading pass it on as
 * it is, and it fails.
 */
#include "plattform/dateisystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <vector>


namespace tarnwick::plattform {
namespace {

// Must run before any other call that can overwrite errno, close included. That is why error paths
// store its result before they clean up.
std::error_code letzter_fehler() { return {errno, std::generic_category()}; }

// The system calls refuse an empty string with ENOENT, yet parent_path() of a bare file name is
// empty and means the current folder. The pointer belongs to `pfad` and is good only as long as
// that path lives.
const char* native(const fs::path& pfad) { return pfad.empty() ? "." : pfad.c_str(); }

int schliessen_fd(int fd) {
    // Linux closes the descriptor even when close reports EINTR: never retry.
    return ::close(fd);
}

// write may take fewer bytes than it was given, so this goes on until none are left: when 4 of 10
// bytes are taken, the next round starts at daten + 4 with 6 to go. After an error the bytes
// already written stay in the file.
std::error_code alles_schreiben(int fd, const char* daten, std::size_t laenge) {
    while (laenge > 0) {
        ssize_t n = ::write(fd, daten, laenge);
        if (n < 0) {
            if (errno == EINTR) continue;
            return letzter_fehler();
        }
        daten += n;
        laenge -= static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

Pfadstil pfadstil() { return Pfadstil::posix; }

std::size_t laengster_pfad() { return PATH_MAX - 1; }

std::optional<Dateiattribute> attribute(const fs::path& pfad) {
    struct stat st {};
    if (::lstat(native(pfad), &st) != 0) return std::nullopt;
    Dateiattribute a;
    // What matches none of the three tests, such as a FIFO or a socket, keeps the default
    // `andere`.
    if (S_ISREG(st.st_mode)) a.art = Dateiart::datei;
    else if (S_ISDIR(st.st_mode)) a.art = Dateiart::ordner;
    else if (S_ISLNK(st.st_mode)) a.art = Dateiart::link;
    // Looks at the owner's write bit alone, not at whether this process could write: mode 0444
    // counts as read-only for root too.
    a.nur_lesen = (st.st_mode & S_IWUSR) == 0;
    a.groesse = static_cast<std::uint64_t>(st.st_size);
    return a;
}

// f_bavail counts in units of f_frsize, so 1000 free blocks of 4096 bytes give 4,096,000. Both
// factors are widened to 64 bits before they are multiplied.
std::optional<std::uint64_t> freier_platz(const fs::path& pfad) {
    struct statvfs sv {};
    if (::statvfs(native(pfad), &sv) != 0) return std::nullopt;
    // f_bavail: the blocks an unprivileged user may still fill, like the Windows call's
    // "available to the caller".
    return static_cast<std::uint64_t>(sv.f_bavail) * static_cast<std::uint64_t>(sv.f_frsize);
}

std::optional<fs::path> volumen_wurzel(const fs::path& pfad) {
    std::error_code ec;
    fs::path echt = fs::canonical(pfad, ec);
    if (ec) return std::nullopt;
    struct stat st {};
    if (::stat(native(echt), &st) != 0) return std::nullopt;
    // The real path holds no links, so each parent is the folder above on the same tree.
    while (echt.has_relative_path()) {
        fs::path eltern = echt.parent_path();
        struct stat oben {};
        if (::stat(native(eltern), &oben) != 0) return std::nullopt;
        // A parent on another device means that `echt` is the mount point. With a disk mounted on
        // /mnt, /mnt/a/b climbs to /mnt/a and then /mnt; the device of / differs, so /mnt is the
        // result. Without such a change the loop ends at /, which has no relative part.
        if (oben.st_dev != st.st_dev) break;
        echt = std::move(eltern);
    }
    return echt;
}

std::optional<bool> gleiches_dateisystem(const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    // stat follows links, so a link counts for the volume its target lies on.
    if (::stat(native(a), &sa) != 0 || ::stat(native(b), &sb) != 0) return std::nullopt;
    return sa.st_dev == sb.st_dev;
}

std::optional<std::string> objekt_kennung(const fs::path& pfad) {
    struct stat st {};
    if (::stat(native(pfad), &st) != 0) return std::nullopt;
    // An inode number is unique only within its device, so both are needed. The colon keeps pairs
    // such as 1, 23 and 12, 3 apart.
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool gross_klein_getrennt() { return true; }

bool eintrag_da(const fs::path& ordner, std::string_view name) {
    struct stat st {};
    // lstat finds a dangling link as well. The joined path is a temporary that lives until the end
    // of this statement, long enough for the pointer native takes from it.
    return ::lstat(native(ordner / fs::path(std::string(name))), &st) == 0;
}

std::optional<std::vector<std::string>> ordner_namen(const fs::path& ordner) {
    DIR* d = ::opendir(native(ordner));
    if (!d) return std::nullopt;
    std::vector<std::string> namen;
    while (const dirent* e = ::readdir(d)) {
        // The name lies in memory that the next readdir may overwrite; emplace_back makes the copy
        // that lasts.
        std::string_view n(e->d_name);
        if (n != "." && n != "..") namen.emplace_back(n);
    }
    ::closedir(d);
    return namen;
}

std::optional<Dateiattribute> attribute_gefolgt(const fs::path& pfad) {
    struct stat st {};
    if (::stat(native(pfad), &st) != 0) return std::nullopt;
    Dateiattribute a;
    // Links have been followed, so `link` cannot come up here, and a dangling link has already
    // failed in stat.
    a.art = S_ISREG(st.st_mode) ? Dateiart::datei : S_ISDIR(st.st_mode) ? Dateiart::ordner : Dateiart::andere;
    a.nur_lesen = (st.st_mode & S_IWUSR) == 0;
    a.groesse = static_cast<std::uint64_t>(st.st_size);
    return a;
}

std::error_code datei_lesen(const fs::path& pfad, std::size_t hoechstens, std::string& inhalt) {
    inhalt.clear();
    // Not blocking: a FIFO in the file's place must not hold the reader.
    int fd = ::open(native(pfad), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return letzter_fehler();
    // Closes the descriptor on each return below. A returned letzter_fehler() is evaluated before
    // this destructor runs, so the close cannot spoil its errno.
    struct Schliessen {
        int fd;
        ~Schliessen() { ::close(fd); }
    } schliessen{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return letzter_fehler();
    if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
    // The size is checked before anything is held, and again while reading: the file may grow.
    const auto zu_gross = std::make_error_code(std::errc::file_too_large);
    if (static_cast<std::uint64_t>(st.st_size) > hoechstens) return zu_gross;
    inhalt.reserve(static_cast<std::size_t>(st.st_size));
    char puffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, puffer, sizeof puffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            auto fehler = letzter_fehler();
            inhalt.clear();
            return fehler;
        }
        // The end of the file decides, not st_size: files under /proc report size 0 and still have
        // content.
        if (n == 0) return {};
        // Written as a subtraction so that nothing overflows; inhalt.size() never exceeds
        // `hoechstens`. With a limit of 100 and 90 bytes held, a read of 10 is taken and one of 11
        // is refused.
        if (static_cast<std::size_t>(n) > hoechstens - inhalt.size()) {
            inhalt.clear();
            return zu_gross;
        }
        inhalt.append(puffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> datei_lesen(const fs::path& pfad, std::size_t hoechstens) {
    std::string inhalt;
    // An error code tests true on failure. An empty file therefore gives an empty string, which is
    // not the same as none.
    if (datei_lesen(pfad, hoechstens, inhalt)) return std::nullopt;
    return inhalt;
}

std::optional<std::string> datei_anfang(const fs::path& pfad, std::size_t anzahl) {
    int fd = ::open(native(pfad), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> aus;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The whole `anzahl` is allocated before reading, however short the file is, so it should
        // be a modest number.
        std::string kopf(anzahl, '\0');
        std::size_t gelesen = 0;
        while (gelesen < anzahl) {
            ssize_t n = ::read(fd, kopf.data() + gelesen, anzahl - gelesen);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            gelesen += static_cast<std::size_t>(n);
        }
        // Cuts off the unused zero bytes: asked for 16 bytes of a 5-byte file, the result has
        // length 5.
        kopf.resize(gelesen);
        aus = std::move(kopf);
    }
    ::close(fd);
    return aus;
}

std::error_code ordner_privat_anlegen(const fs::path& pfad) {
    if (pfad.empty()) return {};
    struct stat st {};
    if (::stat(native(pfad), &st) == 0)
        return S_ISDIR(st.st_mode) ? std::error_code{} : std::make_error_code(std::errc::not_a_directory);
    // mkdir makes one level only, so the parents come first: for a/b/c with a present, the
    // recursion goes up to a, returns at its stat, and then b and c are made. The root is its own
    // parent, and the comparison keeps it from recursing for ever.
    if (pfad.has_parent_path() && pfad.parent_path() != pfad)
        if (auto ec = ordner_privat_anlegen(pfad.parent_path())) return ec;
    // EEXIST is no failure yet: another process may have been quicker, or the path ends in a
    // slash, where the step for the parent a/b has already made a/b/. The stat that follows tells
    // whether a folder stands there.
    if (::mkdir(native(pfad), 0700) != 0 && errno != EEXIST) return letzter_fehler();
    if (::stat(native(pfad), &st) != 0) return letzter_fehler();
    if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
    return {};
}

void ordner_flushen(const fs::path& ordner) {
    // fsync needs a descriptor, and Linux opens a folder for reading only.
    int fd = ::open(native(ordner), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename already happened; a folder we cannot open is not an error
    ::fsync(fd);
    ::close(fd);
}

std::error_code ordner_anlegen(const fs::path& pfad) {
    std::error_code fehler;
    fs::create_directories(pfad, fehler);
    // The last test keeps an error that is_directory itself reported; only a clear answer that
    // this is no folder becomes not_a_directory.
    if (!fehler && !fs::is_directory(pfad, fehler) && !fehler)
        fehler = std::make_error_code(std::errc::not_a_directory);
    return fehler;
}

std::error_code umbenennen(const fs::path& von, const fs::path& nach) {
    // rename swaps the entry in one step, so nobody finds `nach` missing in between;
    // Dateisystem::ersetzen builds on this.
    if (::rename(von.c_str(), nach.c_str()) != 0) return letzter_fehler();
    return {};
}

std::error_code umbenennen_ohne_ersetzen(const fs::path& von, const fs::path& nach) {
    if (::renameat2(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), RENAME_NOREPLACE) == 0) return {};
    // These two codes can mean that the file system or the kernel lacks the flag. Any other,
    // EEXIST among them, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) return letzter_fehler();
    // A file system without the flag: a file gets its new name as a hard link, which fails on
    // an existing one, and then loses the old name.
    struct stat st {};
    if (::lstat(von.c_str(), &st) != 0) return letzter_fehler();
    // Linux makes no hard links to folders, so the fallback cannot serve them.
    if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::operation_not_supported);
    // On Linux link does not follow a symbolic link, so a link is renamed itself and not its
    // target.
    if (::link(von.c_str(), nach.c_str()) != 0) return letzter_fehler();
    if (::unlink(von.c_str()) != 0) return letzter_fehler();
    return {};
}

std::error_code kopieren(const fs::path& von, const fs::path& nach) {
    int ein = ::open(von.c_str(), O_RDONLY | O_CLOEXEC);
    if (ein < 0) return letzter_fehler();
    struct stat st {};
    if (::fstat(ein, &st) != 0) {
        auto fehler = letzter_fehler();
        schliessen_fd(ein);
        return fehler;
    }
    struct stat ziel {};
    // Comparing device and inode catches hard links and symbolic links as well as another spelling
    // of the path. A target that does not exist leaves this false.
    bool selbe = ::stat(nach.c_str(), &ziel) == 0 && ziel.st_dev == st.st_dev && ziel.st_ino == st.st_ino;
    if (!S_ISREG(st.st_mode) || selbe) {
        // Emptying the target would empty the source when both are one file.
        schliessen_fd(ein);
        return std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory : std::errc::invalid_argument);
    }
    // This mode is cut by the umask and counts only for a newly made file. The fchmod after the
    // copying sets the exact bits in both cases: a 0666 source under umask 022 first gives 0644,
    // then 0666. It comes after the writes because writing can clear the set-user-ID bit.
    int aus = ::open(nach.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (aus < 0) {
        auto fehler = letzter_fehler();
        schliessen_fd(ein);
        return fehler;
    }
    ::posix_fadvise(ein, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<char> puffer(1 << 20);
    std::error_code fehler;
    for (;;) {
        ssize_t n = ::read(ein, puffer.data(), puffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fehler = letzter_fehler();
            break;
        }
        if (n == 0) break;
        if ((fehler = alles_schreiben(aus, puffer.data(), static_cast<std::size_t>(n)))) break;
    }
    // The source may be deleted next: the copy must be on disk first.
    if (!fehler && ::fchmod(aus, st.st_mode & 07777) != 0) fehler = letzter_fehler();
    if (!fehler && ::fsync(aus) != 0) fehler = letzter_fehler();
    // Some file systems, NFS for one, report a failed write only at close. An error met earlier
    // takes precedence.
    if (schliessen_fd(aus) != 0 && !fehler) fehler = letzter_fehler();
    schliessen_fd(ein);
    // The open has already emptied whatever stood at `nach`, so only a partial copy is removed
    // here. Failures before that open return earlier and leave the target alone.
    if (fehler) ::unlink(nach.c_str());
    return fehler;
}

std::error_code loeschen(const fs::path& pfad) {
    // unlink removes a link itself, and on Linux it refuses a folder with EISDIR.
    if (::unlink(pfad.c_str()) != 0) return letzter_fehler();
    return {};
}

std::error_code ordner_loeschen(const fs::path& pfad) {
    if (::rmdir(native(pfad)) != 0) return letzter_fehler();
    return {};
}

std::optional<std::vector<Ordnereintrag>> ordner_auflisten(const fs::path& ordner, Ordnerverweis verweis) {
    // O_NOFOLLOW concerns the last part of the path only; links further up are followed in both
    // cases.
    const int folgen = verweis == Ordnerverweis::folgen ? 0 : O_NOFOLLOW;
    int fd = ::open(native(ordner), O_RDONLY | O_DIRECTORY | folgen | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat selbst {};
    // On success fdopendir takes over the descriptor and closedir closes it. Only when no stream
    // came about must it be closed by hand.
    DIR* d = ::fstat(fd, &selbst) == 0 ? ::fdopendir(fd) : nullptr;
    if (!d) {
        schliessen_fd(fd);
        return std::nullopt;
    }
    std::vector<Ordnereintrag> aus;
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        Ordnereintrag eintrag;
        eintrag.name = std::string(name);
        struct statx st {};
        // Asked relative to the open folder, so renaming that folder meanwhile does not lead
        // elsewhere. AT_NO_AUTOMOUNT keeps a mere listing from setting off a mount.
        if (::statx(::dirfd(d), e->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                    STATX_TYPE | STATX_MODE | STATX_MTIME | STATX_SIZE,
                    &st) != 0) {
            // The entry may have vanished since readdir named it, or may not be examinable. It is
            // kept with its name and default values, so the caller still learns of it.
            eintrag.lesbar = false;
            aus.push_back(std::move(eintrag));
            continue;
        }
        // A different device number reveals another file system mounted here. A bind mount from
        // the same device has the same number and shows only in the mount-root attribute.
        const bool anderes_geraet = ::makedev(st.stx_dev_major, st.stx_dev_minor) != selbst.st_dev;
        // The mask says whether the kernel reports this attribute at all. Where it does not, the
        // device comparison alone decides.
        const bool einhaengepunkt = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                                    (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        if (S_ISLNK(st.stx_mode) || (S_ISDIR(st.stx_mode) && (anderes_geraet || einhaengepunkt)))
            eintrag.art = Dateiart::link;
        else if (S_ISDIR(st.stx_mode)) eintrag.art = Dateiart::ordner;
        else if (S_ISREG(st.stx_mode)) eintrag.art = Dateiart::datei;
        eintrag.nur_lesen = (st.stx_mode & S_IWUSR) == 0;
        eintrag.groesse = st.stx_size;
        // Seconds and nanoseconds are added at nanosecond precision, 2 s and 500,000,000 ns giving
        // 2.5 s, and then cut to the tick of the system clock.
        eintrag.geaendert = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.stx_mtime.tv_sec) +
                                                                            std::chrono::nanoseconds(st.stx_mtime.tv_nsec)));
        aus.push_back(std::move(eintrag));
    }
    ::closedir(d);
    return aus;
}

std::error_code ausfuehrbar_machen(const fs::path& pfad) {
    struct stat st {};
    if (::stat(native(pfad), &st) != 0) return letzter_fehler();
    // chmod sets the whole mode, so the old bits are carried over and the file type bits masked
    // out: 0644 becomes 0744.
    if (::chmod(native(pfad), (st.st_mode & 07777) | S_IXUSR) != 0) return letzter_fehler();
    return {};
}

std::error_code schreibschutz_aufheben(const fs::path& pfad) {
    struct stat st {};
    if (::lstat(pfad.c_str(), &st) != 0) return letzter_fehler();
    // chmod would follow a link and change its target, so a link is left alone and counts as
    // success. So does an entry whose owner may already write.
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR)) return {};
    // Adds the one bit and keeps the others: 0444 becomes 0644.
    if (::chmod(pfad.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return letzter_fehler();
    return {};
}

std::error_code privaten_ordner_sichern(const fs::path& pfad) {
    // An existing entry is not an error here; the open and the checks below decide whether it will
    // do.
    if (::mkdir(native(pfad), 0700) != 0 && errno != EEXIST) return letzter_fehler();
    // Opened without following a link, so the checks and the mode apply to what was opened.
    int fd = ::open(native(pfad), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return letzter_fehler();
    std::error_code fehler;
    struct stat st {};
    // The owner is checked before the mode is touched, so a foreign folder stays as it is even for
    // root, who could change it. Mode 0750 leaves 050 under the mask and is set to 0700; a folder
    // already closed to others is not written to.
    if (::fstat(fd, &st) != 0) fehler = letzter_fehler();
    else if (st.st_uid != ::geteuid()) fehler = std::make_error_code(std::errc::operation_not_permitted);
    else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) fehler = letzter_fehler();
    schliessen_fd(fd);
    return fehler;
}

bool privater_ordner(const fs::path& pfad) {
    struct stat st {};
    if (::lstat(native(pfad), &st) != 0) return false;
    // lstat does not follow links, so a link to a private folder gives false, as does a missing
    // entry.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::unique_ptr<Lesedatei> Lesedatei::oeffnen(const fs::path& pfad, std::error_code& fehler) {
    int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fehler = letzter_fehler();
        return nullptr;
    }
    fehler.clear();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The constructor is private, out of reach of make_unique. From here on the object closes the
    // descriptor.
    return std::unique_ptr<Lesedatei>(new Lesedatei(fd));
}

std::unique_ptr<Lesedatei> Lesedatei::datei_oeffnen(const fs::path& pfad, std::error_code& fehler) {
    // Not blocking while it is opened: a FIFO in the file's place must not hold the reader.
    int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fehler = letzter_fehler();
        return nullptr;
    }
    struct stat st {};
    // Each branch sets or clears `fehler`, so an old error in the caller's variable cannot be
    // taken for a new one below.
    if (::fstat(fd, &st) != 0) fehler = letzter_fehler();
    else if (S_ISDIR(st.st_mode)) fehler = std::make_error_code(std::errc::is_a_directory);
    else if (!S_ISREG(st.st_mode)) fehler = std::make_error_code(std::errc::invalid_argument);
    else fehler.clear();
    if (fehler) {
        schliessen_fd(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // The flag was needed for the open alone; without it the handle behaves like one from
    // `oeffnen`.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fehler.clear();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<Lesedatei>(new Lesedatei(fd));
}

Lesedatei::~Lesedatei() { schliessen_fd(static_cast<int>(griff_)); }

// Makes one successful read, which may bring fewer bytes than asked before the end is reached, so
// callers repeat until 0. As 0 is also returned on failure, `fehler` must be looked at to tell the
// two apart.
std::size_t Lesedatei::lesen(void* ziel, std::size_t laenge, std::error_code& fehler) {
    for (;;) {
        ssize_t n = ::read(static_cast<int>(griff_), ziel, laenge);
        if (n >= 0) {
            fehler.clear();
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            fehler = letzter_fehler();
            return 0;
        }
    }
}

std::size_t Lesedatei::lesen_ab(std::uint64_t stelle, void* ziel, std::size_t laenge, std::error_code& fehler) {
    fehler.clear();
    auto* z = static_cast<char*>(ziel);
    std::size_t gelesen = 0;
    while (gelesen < laenge) {
        const std::uint64_t ab = stelle + gelesen;
        // The first test catches a sum that wrapped around, the second an offset that off_t cannot
        // hold. Both count as the end of the file, not as an error.
        if (ab < stelle || ab > static_cast<std::uint64_t>(INT64_MAX)) break;  // beyond any file
        ssize_t n = ::pread(static_cast<int>(griff_), z + gelesen, laenge - gelesen, static_cast<off_t>(ab));
        if (n < 0) {
            if (errno == EINTR) continue;
            fehler = letzter_fehler();
            // The bytes read before the error are counted, so a result above 0 can come together
            // with `fehler`.
            return gelesen;
        }
        if (n == 0) break;
        gelesen += static_cast<std::size_t>(n);
    }
    return gelesen;
}

std::optional<std::uint64_t> Lesedatei::groesse() {
    struct stat st {};
    if (::fstat(static_cast<int>(griff_), &st) != 0 || st.st_size < 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::unique_ptr<Schreibdatei> Schreibdatei::oeffnen(const fs::path& pfad, Schreibart art, std::error_code& fehler) {
    int fd = -1;
    if (art == Schreibart::frisch) {
        // What stands at the name goes first (a link itself, never its target): the file is
        // always one that this open made, so nothing is written through a link.
        for (int versuch = 0; versuch < 3 && fd < 0; ++versuch) {
            // O_EXCL makes the open fail when anything has the name, a dangling link included.
            fd = ::open(native(pfad), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            // Only an occupied name can be cured by removing what is there; any other error ends
            // the attempts.
            if (fd >= 0 || errno != EEXIST) break;
            // ENOENT means that someone else removed the entry first, so the name is free and the
            // next attempt may go ahead.
            if (::unlink(native(pfad)) != 0 && errno != ENOENT) break;
        }
    } else {
        // With O_APPEND each write lands at the end as it is at that moment, even when another
        // process has added to the file. The mode 0644 counts only for a file created here and is
        // cut by the umask.
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (art == Schreibart::anhaengen ? O_APPEND : O_TRUNC);
        fd = ::open(native(pfad), flags, 0644);
    }
    if (fd < 0) {
        fehler = letzter_fehler();
        return nullptr;
    }
    fehler.clear();
    return std::unique_ptr<Schreibdatei>(new Schreibdatei(fd));
}

Schreibdatei::~Schreibdatei() {
    if (griff_ >= 0) schliessen_fd(static_cast<int>(griff_));
}

std::error_code Schreibdatei::schreiben(std::string_view bytes) {
    // After schliessen the handle is -1, and a late write is reported without a system call.
    if (griff_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    return alles_schreiben(static_cast<int>(griff_), bytes.data(), bytes.size());
}

std::error_code Schreibdatei::flushen() {
    if (griff_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    // write only hands the bytes to the kernel's cache; fsync waits until they have been passed to
    // the device.
    if (::fsync(static_cast<int>(griff_)) != 0) return letzter_fehler();
    return {};
}

std::error_code Schreibdatei::schliessen() {
    // Closing twice counts as success, so clean-up code need not keep track.
    if (griff_ < 0) return {};
    int fd = static_cast<int>(griff_);
    // Given up before the close, so that neither a second call nor the destructor closes this
    // number again, even when close reports an error. By then it could belong to another file.
    griff_ = -1;
    if (schliessen_fd(fd) != 0) return letzter_fehler();
    return {};
}

}  // namespace tarnwick::plattform
