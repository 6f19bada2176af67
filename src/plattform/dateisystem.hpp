// What the core needs of the operating system's file system: the path syntax, attributes,
// free space, file operations and, where the file system tells case apart, case-free names.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarnwick::plattform {

namespace fs = std::filesystem;

enum class Pfadstil { windows, posix };

// The syntax of this platform's own paths (Windows: windows; Linux: posix).
Pfadstil pfadstil();

// The longest path the system takes, in bytes of its UTF-8 text (Linux: PATH_MAX without the
// closing NUL; Windows: the 32,767 units of an extended-length path).
std::size_t laengster_pfad();

enum class Dateiart { datei, ordner, link, andere };

struct Dateiattribute {
    Dateiart art = Dateiart::andere;
    // Windows: the read-only attribute. Linux: the owner may not write.
    bool nur_lesen = false;
    std::uint64_t groesse = 0;
};

// The entry itself, links and reparse points not followed; none when its attributes cannot
// be read (missing, no access).
std::optional<Dateiattribute> attribute(const fs::path& pfad);

// Bytes the current user may still write on the volume that holds the existing `pfad`
// (Windows: GetDiskFreeSpaceExW; Linux: statvfs's f_bavail blocks); none when asking fails.
std::optional<std::uint64_t> freier_platz(const fs::path& pfad);

// The root of the volume that holds the existing `pfad`, as the user names a drive. Linux: the
// mount point of its file system (its real path walked up while the device stays the same);
// Windows: the drive (C:) or the share (\\server\share) of its volume path. None when it
// cannot be examined.
std::optional<fs::path> volumen_wurzel(const fs::path& pfad);
// The two volume queries behind one interface, so that a test can give any free space.
class Volumen {
public:
    virtual ~Volumen() = default;
    virtual std::optional<std::uint64_t> freier_platz(const fs::path& pfad) = 0;
    virtual std::optional<fs::path> wurzel(const fs::path& pfad) = 0;
};
// The system's: the functions above.
Volumen& system_volumen();
// Whether two existing paths lie on one volume; none when either cannot be examined, or when
// the platform leaves the question to the drive prefix (Windows).
std::optional<bool> gleiches_dateisystem(const fs::path& a, const fs::path& b);

// What names one file-system object, links followed: equal for two paths exactly when they
// reach the same file or folder (Linux: device and inode). None when the path cannot be
// examined, and on Windows, where paths that differ only in case name one object anyway and
// callers compare their text.
std::optional<std::string> objekt_kennung(const fs::path& pfad);

// Whether the file system tells names apart that differ only in case (Linux: yes; Windows:
// no, it ignores case by itself).
bool gross_klein_getrennt();

// Whether an entry of that name stands in `ordner` as spelled (links not followed).
bool eintrag_da(const fs::path& ordner, std::string_view name);

// One entry of a folder with what the listing itself tells of it.
struct Ordnereintrag {
    std::string name;
    // link: anything that names another place and is neither followed nor deleted by a
    // walk: a symbolic link, and a folder that is a mount point (Linux: another device or
    // the root of a mount; Windows: a reparse point with the name-surrogate bit).
    Dateiart art = Dateiart::andere;
    bool nur_lesen = false;
    std::chrono::system_clock::time_point geaendert{};  // the last write
    std::uint64_t groesse = 0;  // of a file; of a link the link's own
    bool lesbar = true;  // false: the listing could not tell what the entry is
};

// Whether a listing goes through `ordner` when it is itself a link (a junction on Windows).
enum class Ordnerverweis { nicht_folgen, folgen };

// The entries of `ordner` ("." and ".." left out) with their attributes, in the order the
// system lists them; none when it cannot be listed, and, unless `verweis` says to follow it,
// when `ordner` itself is a link.
std::optional<std::vector<Ordnereintrag>> ordner_auflisten(const fs::path& ordner,
                                                           Ordnerverweis verweis = Ordnerverweis::nicht_folgen);

// The names of the entries of `ordner` ("." and ".." left out), in the order the system
// lists them; none when the folder cannot be listed.
std::optional<std::vector<std::string>> ordner_namen(const fs::path& ordner);

// File operations; each returns the system error, empty on success.
std::error_code ordner_anlegen(const fs::path& pfad);  // with its parents; an existing folder is fine
// Replaces a file at `nach`; fails across volumes (Linux: EXDEV).
std::error_code umbenennen(const fs::path& von, const fs::path& nach);
// Copies content and permissions, replacing a file at `nach`, and flushes the copy to disk;
// a failed copy leaves no partial file behind.
std::error_code kopieren(const fs::path& von, const fs::path& nach);
// Renames a file, link or folder, but never over an existing entry: one at `nach` gives
// file_exists and changes nothing (Linux: renameat2 with RENAME_NOREPLACE, else a hard link).
std::error_code umbenennen_ohne_ersetzen(const fs::path& von, const fs::path& nach);
std::error_code loeschen(const fs::path& pfad);  // a file or a link; a folder is refused
std::error_code ordner_loeschen(const fs::path& pfad);  // an empty folder only, never a link
std::error_code schreibschutz_aufheben(const fs::path& pfad);
// Lets the owner run the file (Linux: the owner's execute bit; Windows: nothing to do).
std::error_code ausfuehrbar_machen(const fs::path& pfad);

// Makes `pfad` a folder that only the current user may use: created when missing (its
// parent must exist; Linux: mode 0700), and an existing one of the user closed to others.
// Refused when it is a link or no folder (Linux: ELOOP, ENOTDIR) or belongs to another user
// (EPERM); such a folder is left as it is.
std::error_code privaten_ordner_sichern(const fs::path& pfad);
// Whether `pfad` itself, not through a link, is a folder of the current user that nobody
// else may enter.
bool privater_ordner(const fs::path& pfad);

// Flushes a folder's entries (a rename in it) to the disk; failures are ignored, the rename
// itself has happened.
void ordner_flushen(const fs::path& ordner);

// Creates `pfad` with its missing parents, each that it makes open to the current user only
// (Linux: 0700); folders that exist stay as they are.
std::error_code ordner_privat_anlegen(const fs::path& pfad);

// The whole content of a regular file (links followed) of at most `hoechstens` bytes into
// `inhalt`; the system error, empty on success. Anything but a regular file is refused, also a
// FIFO, which is never waited on (is_a_directory, invalid_argument); a larger file is
// file_too_large.
std::error_code datei_lesen(const fs::path& pfad, std::size_t hoechstens, std::string& inhalt);
// The same; none for any failure.
std::optional<std::string> datei_lesen(const fs::path& pfad, std::size_t hoechstens);

// Up to the first `anzahl` bytes of a regular file (links followed), never waiting on a FIFO;
// none when it is no regular file or cannot be read.
std::optional<std::string> datei_anfang(const fs::path& pfad, std::size_t anzahl);

// The entry's attributes with links followed; none when it cannot be reached.
std::optional<Dateiattribute> attribute_gefolgt(const fs::path& pfad);

// A file opened for reading.
class Lesedatei {
public:
    static std::unique_ptr<Lesedatei> oeffnen(const fs::path& pfad, std::error_code& fehler);
    // The same for a regular file only (links followed), never waiting on a FIFO or a device
    // that stands in its place: anything else is refused (is_a_directory, invalid_argument).
    static std::unique_ptr<Lesedatei> datei_oeffnen(const fs::path& pfad, std::error_code& fehler);
    ~Lesedatei();
    Lesedatei(const Lesedatei&) = delete;
    Lesedatei& operator=(const Lesedatei&) = delete;
    // Up to `laenge` bytes; 0 at the end. Interrupted reads are repeated.
    std::size_t lesen(void* ziel, std::size_t laenge, std::error_code& fehler);
    // Up to `laenge` bytes from byte `stelle` on, fewer only at the end of the file; leaves the
    // position of `lesen` alone (Linux: pread; Windows: ReadFile with an offset).
    std::size_t lesen_ab(std::uint64_t stelle, void* ziel, std::size_t laenge, std::error_code& fehler);
    // The size of the open file; none when the system cannot tell.
    std::optional<std::uint64_t> groesse();

private:
    explicit Lesedatei(std::intptr_t griff) : griff_(griff) {}
    std::intptr_t griff_;
};

// neu: created or emptied; anhaengen: written on at its end; frisch: made afresh for this write
// alone, never through a link and never an existing file (a stale file or a link at the name
// is removed first), readable and writable by the current user only (Linux: 0600).
enum class Schreibart { neu, anhaengen, frisch };

// A file opened for writing.
class Schreibdatei {
public:
    static std::unique_ptr<Schreibdatei> oeffnen(const fs::path& pfad, Schreibart art, std::error_code& fehler);
    ~Schreibdatei();  // closes, ignoring errors; call schliessen to see them
    Schreibdatei(const Schreibdatei&) = delete;
    Schreibdatei& operator=(const Schreibdatei&) = delete;
    std::error_code schreiben(std::string_view bytes);  // all of them
    std::error_code flushen();                          // to the disk (fsync, FlushFileBuffers)
    std::error_code schliessen();

private:
    explicit Schreibdatei(std::intptr_t griff) : griff_(griff) {}
    std::intptr_t griff_;
};

// The operations that change the disk, and the reading of whole files, behind one interface:
// the installation, the data folder's writer, the clean-up and the timetable's reader take it
// (the core state carries it in the platform bundle), and tests put a fault-injecting one in
// its place (permission bits stop nothing for root). Listings and attributes go to the
// functions above directly, except where a walk over a folder of outside content (the search
// of the game folder) must meet folders and files that cannot be read: it lists and reads
// through `auflisten` and `lesen_oeffnen`.

// One file opened for reading.
class Eingabe {
public:
    virtual ~Eingabe() = default;
    // Up to `laenge` bytes; 0 at the end.
    virtual std::size_t lesen(void* ziel, std::size_t laenge, std::error_code& fehler) = 0;
};

// One file opened for writing.
class Ausgabe {
public:
    virtual ~Ausgabe() = default;
    virtual std::error_code schreiben(std::string_view bytes) = 0;
    virtual std::error_code flushen() = 0;  // the bytes so far onto the disk
    virtual std::error_code schliessen() = 0;
};

class Dateisystem {
public:
    virtual ~Dateisystem() = default;
    virtual std::error_code ordner_anlegen(const fs::path& pfad) = 0;
    virtual std::error_code umbenennen(const fs::path& von, const fs::path& nach) = 0;
    virtual std::error_code kopieren(const fs::path& von, const fs::path& nach) = 0;
    virtual std::error_code loeschen(const fs::path& pfad) = 0;
    virtual std::error_code ordner_loeschen(const fs::path& pfad) = 0;  // an empty folder
    virtual std::error_code schreibschutz_aufheben(const fs::path& pfad) = 0;
    // As `datei_lesen` above.
    virtual std::error_code lesen(const fs::path& pfad, std::size_t hoechstens, std::string& inhalt) = 0;
    // Null with `fehler` set when the file cannot be opened.
    virtual std::unique_ptr<Ausgabe> oeffnen(const fs::path& pfad, Schreibart art, std::error_code& fehler) = 0;
    // Replaces `ziel` whole through the operations above: `neu` (beside it) is opened
    // `Schreibart::frisch`, written, flushed, closed and renamed over `ziel`, and the folder is
    // flushed. A reader sees the old file or the whole new one; a failed step leaves `ziel` as
    // it was (and the temporary file, which the next write makes afresh). The caller
    // serialises writers of one `neu`.
    virtual std::error_code ersetzen(const fs::path& ziel, const fs::path& neu, std::string_view inhalt);
    // As `ordner_auflisten` above; when it fails, `fehler` holds the system's reason where it
    // can be learnt.
    virtual std::optional<std::vector<Ordnereintrag>> auflisten(const fs::path& ordner, Ordnerverweis verweis,
                                                                std::error_code& fehler);
    // As `Lesedatei::datei_oeffnen`: null with `fehler` set when it cannot be opened.
    virtual std::unique_ptr<Eingabe> lesen_oeffnen(const fs::path& pfad, std::error_code& fehler);
};

// The real file system (the operations above).
Dateisystem& system_dateisystem();

}  // namespace tarnwick::plattform
