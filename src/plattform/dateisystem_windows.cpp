// The file system through the wide Win32 calls. Every path goes to the system in its
// extended-length form, so no call stops at MAX_PATH and names are taken as they are spelled.
#include "plattform/breit_windows.hpp"
#include "plattform/dateisystem.hpp"

#include <aclapi.h>

#include <algorithm>
#include <vector>

namespace tarnwick::plattform {
namespace {

// Other programs may read, write and delete what is open here, as on Linux.
constexpr DWORD alle_teilen = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The bit of a reparse tag that marks a link to another place (symbolic links, junctions).
constexpr DWORD namensersatz = 0x20000000;
// The attributes SetFileAttributesW takes.
constexpr DWORD setzbare_attribute = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NORMAL |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
// One ReadFile or WriteFile at most.
constexpr std::size_t stueck = 1u << 30;

std::wstring lang(const fs::path& pfad) { return langer_pfad(pfad.empty() ? fs::path(L".") : pfad); }

std::error_code fehler_von(std::errc e) { return std::make_error_code(e); }

// The entry itself: a link or junction is opened, not followed; a folder opens too.
Griff selbst_oeffnen(const std::wstring& pfad, DWORD zugriff) {
    return Griff(CreateFileW(pfad.c_str(), zugriff, alle_teilen, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Whether the reparse point at `pfad` names another place. One whose tag cannot be read counts
// as a link: a walk then neither follows nor deletes it.
bool verweis_tag(const std::wstring& pfad) {
    Griff g = selbst_oeffnen(pfad, FILE_READ_ATTRIBUTES);
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!g || !GetFileInformationByHandleEx(g.get(), FileAttributeTagInfo, &info, sizeof info)) return true;
    return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (info.ReparseTag & namensersatz);
}

bool ist_verweis(const std::wstring& pfad, DWORD attribute) {
    return (attribute & FILE_ATTRIBUTE_REPARSE_POINT) && verweis_tag(pfad);
}

Dateiart art_aus(DWORD attribute, bool verweis) {
    if (verweis) return Dateiart::link;
    if (attribute & FILE_ATTRIBUTE_DIRECTORY) return Dateiart::ordner;
    if (attribute & FILE_ATTRIBUTE_DEVICE) return Dateiart::andere;
    return Dateiart::datei;
}

std::uint64_t zahl(DWORD hoch, DWORD tief) { return static_cast<std::uint64_t>(hoch) << 32 | tief; }

std::chrono::system_clock::time_point zeit_aus(FILETIME f) {
    // 100 ns steps since 1601, clamped to what the clock holds.
    using Schritte = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    constexpr std::int64_t bis_1970 = 116'444'736'000'000'000;
    constexpr std::int64_t grenze = 92'000'000'000'000'000;
    const auto seit_1970 = static_cast<std::int64_t>(zahl(f.dwHighDateTime, f.dwLowDateTime)) - bis_1970;
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        Schritte(std::clamp(seit_1970, -grenze, grenze))));
}

// The folder of an existing path as the volume calls want it: itself when it is a folder,
// else the one that holds it, ended by a separator (shares need it). None when it is missing.
std::optional<std::wstring> vorhandener_ordner(const fs::path& pfad) {
    std::wstring l = lang(pfad);
    const DWORD attribute = GetFileAttributesW(l.c_str());
    if (attribute == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    if (!(attribute & FILE_ATTRIBUTE_DIRECTORY)) {
        const auto schnitt = l.find_last_of(L'\\');
        if (schnitt == std::wstring::npos) return std::nullopt;
        l.resize(schnitt);
    }
    if (l.back() != L'\\') l += L'\\';
    return l;
}

// The current user, from the process's token.
class Benutzer {
public:
    Benutzer() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        Griff g(token);
        lesen(token, TokenUser, benutzer_);
        lesen(token, TokenOwner, eigentuemer_);
    }
    PSID sid() const {
        return benutzer_.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(benutzer_.data())->User.Sid;
    }
    // The user, or the owner the token gives what it creates (an elevated administrator's
    // files may belong to the Administrators group).
    bool ist_eigen(PSID besitzer) const {
        if (!besitzer || !sid()) return false;
        if (EqualSid(besitzer, sid())) return true;
        return !eigentuemer_.empty() &&
               EqualSid(besitzer, reinterpret_cast<const TOKEN_OWNER*>(eigentuemer_.data())->Owner);
    }

private:
    static void lesen(HANDLE token, TOKEN_INFORMATION_CLASS klasse, std::vector<unsigned char>& ziel) {
        DWORD laenge = 0;
        GetTokenInformation(token, klasse, nullptr, 0, &laenge);
        if (laenge == 0) return;
        ziel.assign(laenge, 0);
        if (!GetTokenInformation(token, klasse, ziel.data(), laenge, &laenge)) ziel.clear();
    }
    std::vector<unsigned char> benutzer_;
    std::vector<unsigned char> eigentuemer_;
};

// A descriptor that lets the current user alone in: one entry, nothing inherited from above.
// A folder's entry passes on to what is made in it.
class NurBenutzer {
public:
    explicit NurBenutzer(bool ordner) {
        PSID sid = benutzer_.sid();
        if (!sid) return;
        acl_.assign(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid), 0);
        auto* acl = reinterpret_cast<PACL>(acl_.data());
        const DWORD erben = ordner ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
        if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
            !AddAccessAllowedAceEx(acl, ACL_REVISION, erben, FILE_ALL_ACCESS, sid) ||
            !InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE) ||
            !SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
            acl_.clear();
            return;
        }
        sa_.nLength = sizeof sa_;
        sa_.lpSecurityDescriptor = &sd_;
        sa_.bInheritHandle = FALSE;
    }
    NurBenutzer(const NurBenutzer&) = delete;
    NurBenutzer& operator=(const NurBenutzer&) = delete;
    bool da() const { return !acl_.empty(); }
    SECURITY_ATTRIBUTES* attribute() { return da() ? &sa_ : nullptr; }
    PACL acl() { return reinterpret_cast<PACL>(acl_.data()); }
    const Benutzer& benutzer() const { return benutzer_; }

private:
    Benutzer benutzer_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR sd_{};
    SECURITY_ATTRIBUTES sa_{};
};

// The owner and access list of an open entry.
struct Schutzangaben {
    PSID besitzer = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ~Schutzangaben() {
        if (sd) LocalFree(sd);
    }
};

bool schutz_lesen(HANDLE g, Schutzangaben& s) {
    return GetSecurityInfo(g, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &s.besitzer,
                           nullptr, &s.acl, nullptr, &s.sd) == ERROR_SUCCESS;
}

// Whether the list lets nobody but `sid` in (denials left aside). A missing list lets
// everybody in.
bool nur_fuer(PACL acl, PSID sid) {
    if (!acl) return false;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* eintrag = nullptr;
        if (!GetAce(acl, i, &eintrag)) return false;
        const auto* kopf = static_cast<const ACE_HEADER*>(eintrag);
        if (kopf->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        if (kopf->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        auto* erlaubt = static_cast<ACCESS_ALLOWED_ACE*>(eintrag);
        if (!EqualSid(reinterpret_cast<PSID>(&erlaubt->SidStart), sid)) return false;
    }
    return true;
}

// Creates the folder and its missing parents, each with `schutz` (null: inherited). A folder
// that exists is fine, anything else in its place is not_a_directory.
std::error_code anlegen(std::wstring pfad, SECURITY_ATTRIBUTES* schutz) {
    while (pfad.size() > 7 && pfad.back() == L'\\') pfad.pop_back();  // above "\\?\C:\"
    if (CreateDirectoryW(pfad.c_str(), schutz)) return {};
    DWORD fehler = GetLastError();
    if (fehler == ERROR_PATH_NOT_FOUND) {
        const auto schnitt = pfad.find_last_of(L'\\');
        if (schnitt != std::wstring::npos && schnitt > 6) {  // "\\?\C:" has no parent to make
            if (auto ec = anlegen(pfad.substr(0, schnitt), schutz)) return ec;
            if (CreateDirectoryW(pfad.c_str(), schutz)) return {};
            fehler = GetLastError();
        }
    }
    // Exists already (or a drive's root, which refuses creation with other errors).
    const DWORD attribute = GetFileAttributesW(pfad.c_str());
    if (attribute != INVALID_FILE_ATTRIBUTES)
        return (attribute & FILE_ATTRIBUTE_DIRECTORY) ? std::error_code{} : fehler_von(std::errc::not_a_directory);
    return system_fehler(fehler);
}

// The entry's attributes, links not followed; the system's error when it cannot be reached.
std::error_code attribute_lesen(const std::wstring& pfad, DWORD& attribute) {
    attribute = GetFileAttributesW(pfad.c_str());
    return attribute == INVALID_FILE_ATTRIBUTES ? letzter_fehler() : std::error_code{};
}

// A regular file opened for reading, links followed; the system error, is_a_directory or
// invalid_argument (a device or a pipe, which is never waited on).
std::error_code datei_oeffnen(const fs::path& pfad, Griff& datei, std::uint64_t& groesse) {
    datei = Griff(CreateFileW(lang(pfad).c_str(), GENERIC_READ, alle_teilen, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!datei) return letzter_fehler();
    if (GetFileType(datei.get()) != FILE_TYPE_DISK) return fehler_von(std::errc::invalid_argument);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(datei.get(), &info)) return letzter_fehler();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fehler_von(std::errc::is_a_directory);
    groesse = zahl(info.nFileSizeHigh, info.nFileSizeLow);
    return {};
}

// Reads from `stelle` on; a read at or past the end gives 0.
bool lesen_bei(HANDLE datei, std::uint64_t stelle, void* ziel, std::size_t laenge, DWORD& gelesen) {
    OVERLAPPED wo{};
    wo.Offset = static_cast<DWORD>(stelle);
    wo.OffsetHigh = static_cast<DWORD>(stelle >> 32);
    gelesen = 0;
    if (ReadFile(datei, ziel, static_cast<DWORD>(std::min(laenge, stueck)), &gelesen, &wo)) return true;
    return GetLastError() == ERROR_HANDLE_EOF;
}

std::error_code alles_schreiben(HANDLE datei, const char* daten, std::size_t laenge) {
    while (laenge > 0) {
        DWORD geschrieben = 0;
        if (!WriteFile(datei, daten, static_cast<DWORD>(std::min(laenge, stueck)), &geschrieben, nullptr))
            return letzter_fehler();
        if (geschrieben == 0) return fehler_von(std::errc::io_error);
        daten += geschrieben;
        laenge -= geschrieben;
    }
    return {};
}

std::optional<std::vector<Ordnereintrag>> auflisten(const fs::path& ordner, Ordnerverweis verweis) {
    std::wstring l = lang(ordner);
    const DWORD selbst = GetFileAttributesW(l.c_str());
    if (selbst == INVALID_FILE_ATTRIBUTES || !(selbst & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    if (verweis == Ordnerverweis::nicht_folgen && ist_verweis(l, selbst)) return std::nullopt;
    if (l.back() != L'\\') l += L'\\';
    l += L'*';
    WIN32_FIND_DATAW e{};
    HANDLE suche =
        FindFirstFileExW(l.c_str(), FindExInfoBasic, &e, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    std::vector<Ordnereintrag> aus;
    if (suche == INVALID_HANDLE_VALUE) {
        // A drive's root has no "." entry: empty, it gives "not found".
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return aus;
        return std::nullopt;
    }
    do {
        const std::wstring_view name(e.cFileName);
        if (name == L"." || name == L"..") continue;
        Ordnereintrag eintrag;
        if (auto utf8 = schmal(name)) {
            eintrag.name = std::move(*utf8);
        } else {
            // A name no UTF-8 path can reach again.
            eintrag.name = schmal_ersetzt(name);
            eintrag.lesbar = false;
        }
        const bool link = (e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (e.dwReserved0 & namensersatz);
        eintrag.art = art_aus(e.dwFileAttributes, link);
        eintrag.nur_lesen = (e.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        eintrag.geaendert = zeit_aus(e.ftLastWriteTime);
        eintrag.groesse = zahl(e.nFileSizeHigh, e.nFileSizeLow);
        aus.push_back(std::move(eintrag));
    } while (FindNextFileW(suche, &e));
    const DWORD ende = GetLastError();
    FindClose(suche);
    if (ende != ERROR_NO_MORE_FILES) return std::nullopt;
    return aus;
}

// What a Lesedatei's handle stands for: the file and where `lesen` goes on, kept apart from
// the system's file position so that `lesen_ab` never moves it.
struct Offen {
    HANDLE datei;
    std::uint64_t stelle = 0;
};
Offen& offen(std::intptr_t griff) { return *reinterpret_cast<Offen*>(griff); }

HANDLE handle(std::intptr_t griff) { return reinterpret_cast<HANDLE>(griff); }

}  // namespace

Pfadstil pfadstil() { return Pfadstil::windows; }

std::size_t laengster_pfad() { return 32767; }

std::optional<Dateiattribute> attribute(const fs::path& pfad) {
    const std::wstring l = lang(pfad);
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExW(l.c_str(), GetFileExInfoStandard, &d)) return std::nullopt;
    Dateiattribute a;
    a.art = art_aus(d.dwFileAttributes, ist_verweis(l, d.dwFileAttributes));
    a.nur_lesen = (d.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    a.groesse = zahl(d.nFileSizeHigh, d.nFileSizeLow);
    return a;
}

std::optional<Dateiattribute> attribute_gefolgt(const fs::path& pfad) {
    Griff g(CreateFileW(lang(pfad).c_str(), FILE_READ_ATTRIBUTES, alle_teilen, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!g || !GetFileInformationByHandle(g.get(), &info)) return std::nullopt;
    Dateiattribute a;
    a.art = GetFileType(g.get()) != FILE_TYPE_DISK               ? Dateiart::andere
            : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Dateiart::ordner
                                                                 : Dateiart::datei;
    a.nur_lesen = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    a.groesse = zahl(info.nFileSizeHigh, info.nFileSizeLow);
    return a;
}

std::optional<std::uint64_t> freier_platz(const fs::path& pfad) {
    auto ordner = vorhandener_ordner(pfad);
    if (!ordner) return std::nullopt;
    ULARGE_INTEGER frei{};
    if (!GetDiskFreeSpaceExW(ordner->c_str(), &frei, nullptr, nullptr)) return std::nullopt;
    return frei.QuadPart;
}

std::optional<fs::path> volumen_wurzel(const fs::path& pfad) {
    auto ordner = vorhandener_ordner(pfad);
    if (!ordner) return std::nullopt;
    std::wstring wurzel(ordner->size() + 2, L'\0');
    if (!GetVolumePathNameW(ordner->c_str(), wurzel.data(), static_cast<DWORD>(wurzel.size()))) return std::nullopt;
    wurzel.resize(wcslen(wurzel.c_str()));
    // "\\?\C:\" is the drive C:, "\\?\UNC\server\share\" the share \\server\share.
    if (wurzel.rfind(LR"(\\?\UNC\)", 0) == 0) wurzel = LR"(\\)" + wurzel.substr(8);
    else if (wurzel.rfind(LR"(\\?\)", 0) == 0) wurzel = wurzel.substr(4);
    while (!wurzel.empty() && wurzel.back() == L'\\') wurzel.pop_back();
    if (wurzel.empty()) return std::nullopt;
    return fs::path(wurzel);
}

// The drive prefix tells: callers compare it.
std::optional<bool> gleiches_dateisystem(const fs::path&, const fs::path&) { return std::nullopt; }

// Paths that differ in case name one object already; callers compare their text.
std::optional<std::string> objekt_kennung(const fs::path&) { return std::nullopt; }

bool gross_klein_getrennt() { return false; }

bool eintrag_da(const fs::path& ordner, std::string_view name) {
    return GetFileAttributesW(lang(ordner / fs::path(breit(name))).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::vector<Ordnereintrag>> ordner_auflisten(const fs::path& ordner, Ordnerverweis verweis) {
    return auflisten(ordner, verweis);
}

std::optional<std::vector<std::string>> ordner_namen(const fs::path& ordner) {
    auto liste = auflisten(ordner, Ordnerverweis::folgen);
    if (!liste) return std::nullopt;
    std::vector<std::string> namen;
    namen.reserve(liste->size());
    for (auto& e : *liste) namen.push_back(std::move(e.name));
    return namen;
}

std::error_code ordner_anlegen(const fs::path& pfad) { return anlegen(lang(pfad), nullptr); }

std::error_code ordner_privat_anlegen(const fs::path& pfad) {
    if (pfad.empty()) return {};
    NurBenutzer schutz(true);
    if (!schutz.da()) return letzter_fehler();
    return anlegen(lang(pfad), schutz.attribute());
}

std::error_code umbenennen(const fs::path& von, const fs::path& nach) {
    // Without MOVEFILE_COPY_ALLOWED: another volume fails (ERROR_NOT_SAME_DEVICE) instead of
    // a copy that is not one step.
    if (!MoveFileExW(lang(von).c_str(), lang(nach).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return letzter_fehler();
    return {};
}

std::error_code umbenennen_ohne_ersetzen(const fs::path& von, const fs::path& nach) {
    if (MoveFileExW(lang(von).c_str(), lang(nach).c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD fehler = GetLastError();
    if (fehler == ERROR_ALREADY_EXISTS || fehler == ERROR_FILE_EXISTS) return fehler_von(std::errc::file_exists);
    return system_fehler(fehler);
}

std::error_code kopieren(const fs::path& von, const fs::path& nach) {
    Griff ein;
    std::uint64_t groesse = 0;
    if (auto fehler = datei_oeffnen(von, ein, groesse)) return fehler;
    BY_HANDLE_FILE_INFORMATION quelle{};
    if (!GetFileInformationByHandle(ein.get(), &quelle)) return letzter_fehler();
    const std::wstring ziel = lang(nach);
    {
        // Emptying the target would empty the source when both are one file.
        // Links followed, as the create below follows them.
        Griff da(CreateFileW(ziel.c_str(), FILE_READ_ATTRIBUTES, alle_teilen, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION z{};
        if (da && GetFileInformationByHandle(da.get(), &z) && z.dwVolumeSerialNumber == quelle.dwVolumeSerialNumber &&
            z.nFileIndexHigh == quelle.nFileIndexHigh && z.nFileIndexLow == quelle.nFileIndexLow)
            return fehler_von(std::errc::invalid_argument);
    }
    Griff aus(CreateFileW(ziel.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!aus) return letzter_fehler();
    std::vector<char> puffer(1 << 20);
    std::error_code fehler;
    for (std::uint64_t stelle = 0;;) {
        DWORD gelesen = 0;
        if (!lesen_bei(ein.get(), stelle, puffer.data(), puffer.size(), gelesen)) {
            fehler = letzter_fehler();
            break;
        }
        if (gelesen == 0) break;
        stelle += gelesen;
        if ((fehler = alles_schreiben(aus.get(), puffer.data(), gelesen))) break;
    }
    // The source may be deleted next: the copy must be on disk first.
    if (!fehler && !FlushFileBuffers(aus.get())) fehler = letzter_fehler();
    if (!CloseHandle(aus.loslassen()) && !fehler) fehler = letzter_fehler();
    // The read-only attribute is the file's permission.
    if (!fehler && (quelle.dwFileAttributes & FILE_ATTRIBUTE_READONLY) &&
        !SetFileAttributesW(ziel.c_str(), FILE_ATTRIBUTE_READONLY))
        fehler = letzter_fehler();
    if (fehler) DeleteFileW(ziel.c_str());
    return fehler;
}

std::error_code loeschen(const fs::path& pfad) {
    const std::wstring l = lang(pfad);
    DWORD attribute = 0;
    if (auto fehler = attribute_lesen(l, attribute)) return fehler;
    if (attribute & FILE_ATTRIBUTE_DIRECTORY) {
        // A folder link goes as a folder would, leaving what it names alone.
        if (!ist_verweis(l, attribute)) return fehler_von(std::errc::is_a_directory);
        if (!RemoveDirectoryW(l.c_str())) return letzter_fehler();
        return {};
    }
    if (!DeleteFileW(l.c_str())) return letzter_fehler();
    return {};
}

std::error_code ordner_loeschen(const fs::path& pfad) {
    const std::wstring l = lang(pfad);
    DWORD attribute = 0;
    if (auto fehler = attribute_lesen(l, attribute)) return fehler;
    // RemoveDirectoryW would take a folder link too.
    if (!(attribute & FILE_ATTRIBUTE_DIRECTORY) || ist_verweis(l, attribute))
        return fehler_von(std::errc::not_a_directory);
    if (!RemoveDirectoryW(l.c_str())) return letzter_fehler();
    return {};
}

std::error_code schreibschutz_aufheben(const fs::path& pfad) {
    const std::wstring l = lang(pfad);
    DWORD attribute = 0;
    if (auto fehler = attribute_lesen(l, attribute)) return fehler;
    if (!(attribute & FILE_ATTRIBUTE_READONLY) || ist_verweis(l, attribute)) return {};
    DWORD neu = attribute & setzbare_attribute & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (!SetFileAttributesW(l.c_str(), neu ? neu : FILE_ATTRIBUTE_NORMAL)) return letzter_fehler();
    return {};
}

// Windows runs a file by its name's extension.
std::error_code ausfuehrbar_machen(const fs::path& pfad) {
    DWORD attribute = 0;
    return attribute_lesen(lang(pfad), attribute);
}

std::error_code privaten_ordner_sichern(const fs::path& pfad) {
    const std::wstring l = lang(pfad);
    NurBenutzer schutz(true);
    if (!schutz.da()) return letzter_fehler();
    if (!CreateDirectoryW(l.c_str(), schutz.attribute()) && GetLastError() != ERROR_ALREADY_EXISTS)
        return letzter_fehler();
    // Opened without following a link, so the checks and the list apply to what was opened.
    Griff g = selbst_oeffnen(l, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES);
    if (!g) {
        // No right to change its list: a folder of another user says so as such.
        const auto fehler = letzter_fehler();
        Griff lesend = selbst_oeffnen(l, READ_CONTROL);
        Schutzangaben fremd;
        if (lesend && schutz_lesen(lesend.get(), fremd) && !schutz.benutzer().ist_eigen(fremd.besitzer))
            return fehler_von(std::errc::operation_not_permitted);
        return fehler;
    }
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(g.get(), FileAttributeTagInfo, &info, sizeof info)) return letzter_fehler();
    if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (info.ReparseTag & namensersatz))
        return fehler_von(std::errc::too_many_symbolic_link_levels);
    if (!(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return fehler_von(std::errc::not_a_directory);
    Schutzangaben jetzt;
    if (!schutz_lesen(g.get(), jetzt)) return letzter_fehler();
    if (!schutz.benutzer().ist_eigen(jetzt.besitzer)) return fehler_von(std::errc::operation_not_permitted);
    if (nur_fuer(jetzt.acl, schutz.benutzer().sid())) return {};
    const DWORD fehler =
        SetSecurityInfo(g.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, schutz.acl(), nullptr);
    return fehler == ERROR_SUCCESS ? std::error_code{} : system_fehler(fehler);
}

bool privater_ordner(const fs::path& pfad) {
    const std::wstring l = lang(pfad);
    Griff g = selbst_oeffnen(l, READ_CONTROL | FILE_READ_ATTRIBUTES);
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!g || !GetFileInformationByHandleEx(g.get(), FileAttributeTagInfo, &info, sizeof info)) return false;
    if (!(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (info.ReparseTag & namensersatz)))
        return false;
    Benutzer benutzer;
    Schutzangaben jetzt;
    return schutz_lesen(g.get(), jetzt) && benutzer.ist_eigen(jetzt.besitzer) && nur_fuer(jetzt.acl, benutzer.sid());
}

void ordner_flushen(const fs::path& ordner) {
    // The renames here are written through already; this reaches entries made otherwise.
    // Failures are ignored: what changed has changed.
    Griff g(CreateFileW(lang(ordner).c_str(), GENERIC_READ | GENERIC_WRITE, alle_teilen, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (g) FlushFileBuffers(g.get());
}

std::error_code datei_lesen(const fs::path& pfad, std::size_t hoechstens, std::string& inhalt) {
    inhalt.clear();
    Griff datei;
    std::uint64_t groesse = 0;
    if (auto fehler = datei_oeffnen(pfad, datei, groesse)) return fehler;
    // The size is checked before anything is held, and again while reading: the file may grow.
    const auto zu_gross = fehler_von(std::errc::file_too_large);
    if (groesse > hoechstens) return zu_gross;
    inhalt.reserve(static_cast<std::size_t>(groesse));
    std::vector<char> puffer(65536);
    for (;;) {
        DWORD gelesen = 0;
        if (!ReadFile(datei.get(), puffer.data(), static_cast<DWORD>(puffer.size()), &gelesen, nullptr)) {
            auto fehler = letzter_fehler();
            inhalt.clear();
            return fehler;
        }
        if (gelesen == 0) return {};
        if (gelesen > hoechstens - inhalt.size()) {
            inhalt.clear();
            return zu_gross;
        }
        inhalt.append(puffer.data(), gelesen);
    }
}

std::optional<std::string> datei_lesen(const fs::path& pfad, std::size_t hoechstens) {
    std::string inhalt;
    if (datei_lesen(pfad, hoechstens, inhalt)) return std::nullopt;
    return inhalt;
}

std::optional<std::string> datei_anfang(const fs::path& pfad, std::size_t anzahl) {
    Griff datei;
    std::uint64_t groesse = 0;
    if (datei_oeffnen(pfad, datei, groesse)) return std::nullopt;
    std::string kopf(anzahl, '\0');
    std::size_t gelesen = 0;
    while (gelesen < anzahl) {
        DWORD n = 0;
        if (!lesen_bei(datei.get(), gelesen, kopf.data() + gelesen, anzahl - gelesen, n) || n == 0) break;
        gelesen += n;
    }
    kopf.resize(gelesen);
    return kopf;
}

std::unique_ptr<Lesedatei> Lesedatei::oeffnen(const fs::path& pfad, std::error_code& fehler) {
    HANDLE datei = CreateFileW(lang(pfad).c_str(), GENERIC_READ, alle_teilen, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (datei == INVALID_HANDLE_VALUE) {
        fehler = letzter_fehler();
        return nullptr;
    }
    fehler.clear();
    return std::unique_ptr<Lesedatei>(new Lesedatei(reinterpret_cast<std::intptr_t>(new Offen{datei})));
}

std::unique_ptr<Lesedatei> Lesedatei::datei_oeffnen(const fs::path& pfad, std::error_code& fehler) {
    Griff datei;
    std::uint64_t groesse = 0;
    if ((fehler = tarnwick::plattform::datei_oeffnen(pfad, datei, groesse))) return nullptr;
    return std::unique_ptr<Lesedatei>(new Lesedatei(reinterpret_cast<std::intptr_t>(new Offen{datei.loslassen()})));
}

Lesedatei::~Lesedatei() {
    CloseHandle(offen(griff_).datei);
    delete &offen(griff_);
}

std::size_t Lesedatei::lesen(void* ziel, std::size_t laenge, std::error_code& fehler) {
    Offen& o = offen(griff_);
    DWORD gelesen = 0;
    if (!lesen_bei(o.datei, o.stelle, ziel, laenge, gelesen)) {
        fehler = letzter_fehler();
        return 0;
    }
    fehler.clear();
    o.stelle += gelesen;
    return gelesen;
}

std::size_t Lesedatei::lesen_ab(std::uint64_t stelle, void* ziel, std::size_t laenge, std::error_code& fehler) {
    fehler.clear();
    auto* z = static_cast<char*>(ziel);
    std::size_t gelesen = 0;
    while (gelesen < laenge) {
        const std::uint64_t ab = stelle + gelesen;
        if (ab < stelle || ab > static_cast<std::uint64_t>(INT64_MAX)) break;  // beyond any file
        DWORD n = 0;
        if (!lesen_bei(offen(griff_).datei, ab, z + gelesen, laenge - gelesen, n)) {
            fehler = letzter_fehler();
            return gelesen;
        }
        if (n == 0) break;
        gelesen += n;
    }
    return gelesen;
}

std::optional<std::uint64_t> Lesedatei::groesse() {
    LARGE_INTEGER g{};
    if (!GetFileSizeEx(offen(griff_).datei, &g) || g.QuadPart < 0) return std::nullopt;
    return static_cast<std::uint64_t>(g.QuadPart);
}

std::unique_ptr<Schreibdatei> Schreibdatei::oeffnen(const fs::path& pfad, Schreibart art, std::error_code& fehler) {
    const std::wstring l = lang(pfad);
    HANDLE datei = INVALID_HANDLE_VALUE;
    if (art == Schreibart::frisch) {
        // What stands at the name goes first (a link itself, never its target): the file is
        // always one that this open made, so nothing is written through a link.
        NurBenutzer schutz(false);
        if (!schutz.da()) {
            fehler = letzter_fehler();
            return nullptr;
        }
        for (int versuch = 0; versuch < 3 && datei == INVALID_HANDLE_VALUE; ++versuch) {
            datei = CreateFileW(l.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, schutz.attribute(),
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (datei != INVALID_HANDLE_VALUE) break;
            const DWORD warum = GetLastError();
            fehler = system_fehler(warum);
            if (warum != ERROR_FILE_EXISTS && warum != ERROR_ALREADY_EXISTS) break;
            if (auto weg = loeschen(fs::path(l)); weg && weg != std::errc::no_such_file_or_directory) {
                fehler = weg;
                break;
            }
        }
    } else if (art == Schreibart::anhaengen) {
        // Append access alone: every write lands at the end, as with O_APPEND.
        datei = CreateFileW(l.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, alle_teilen, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (datei == INVALID_HANDLE_VALUE) fehler = letzter_fehler();
    } else {
        datei =
            CreateFileW(l.c_str(), GENERIC_WRITE, alle_teilen, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (datei == INVALID_HANDLE_VALUE) fehler = letzter_fehler();
    }
    if (datei == INVALID_HANDLE_VALUE) return nullptr;
    fehler.clear();
    return std::unique_ptr<Schreibdatei>(new Schreibdatei(reinterpret_cast<std::intptr_t>(datei)));
}

Schreibdatei::~Schreibdatei() {
    if (griff_ != -1) CloseHandle(handle(griff_));
}

std::error_code Schreibdatei::schreiben(std::string_view bytes) {
    if (griff_ == -1) return fehler_von(std::errc::bad_file_descriptor);
    return alles_schreiben(handle(griff_), bytes.data(), bytes.size());
}

std::error_code Schreibdatei::flushen() {
    if (griff_ == -1) return fehler_von(std::errc::bad_file_descriptor);
    if (!FlushFileBuffers(handle(griff_))) return letzter_fehler();
    return {};
}

std::error_code Schreibdatei::schliessen() {
    if (griff_ == -1) return {};
    HANDLE datei = handle(griff_);
    griff_ = -1;  // INVALID_HANDLE_VALUE
    if (!CloseHandle(datei)) return letzter_fehler();
    return {};
}

}  // namespace tarnwick::plattform
