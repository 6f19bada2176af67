/*
 * Lists, inspects, starts and ends processes through the Windows API, and finds and recognises
 * programs. Each child that prozess_starten creates is entered in the `kinder` table with its open
 * handles; prozess_ansehen, prozess_warten and prozess_beenden work on that table alone, so an id
 * from elsewhere is no child to them. The entry goes once the exit code has been fetched, and this
 * is what reaping means here. The queries about other processes do not use the table: they open
 * the process by its id for the length of one call.
 */
#include "plattform/prozesse_windows.hpp"

#include "plattform/breit_windows.hpp"
#include "plattform/prozesse.hpp"

#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace tarnwick::plattform {
namespace fs = std::filesystem;
namespace {

constexpr ULONG prozess_befehlszeile_klasse = 60;  // ProcessCommandLineInformation
// The first two answers mean that the buffer was too small and lead to a second query; the other
// two mean that the system does not offer the query and lead to befehlszeile_aus_speicher.
constexpr NTSTATUS puffer_zu_klein = static_cast<NTSTATUS>(0xC0000023);
constexpr NTSTATUS laenge_falsch = static_cast<NTSTATUS>(0xC0000004);
constexpr NTSTATUS klasse_unbekannt = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS nicht_umgesetzt = static_cast<NTSTATUS>(0xC0000002);

using NtAbfrage = NTSTATUS(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

// Looks the function up at run time, once for the process. ntdll is loaded in every process, so
// its handle needs no release; callers have to check for null.
NtAbfrage nt_abfrage() {
    static const NtAbfrage f = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll ? reinterpret_cast<NtAbfrage>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationProcess")))
                     : nullptr;
    }();
    return f;
}

// Where the query for class 60 is missing (Windows before 8.1, Wine): the command line that
// the process's own parameter block holds, read from its memory.
std::optional<std::string> befehlszeile_aus_speicher(DWORD pid) {
    auto abfrage = nt_abfrage();
    // Reading memory needs more rights than the query by class does, so a process that grants only
    // limited information gives none on this path.
    Griff h(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!abfrage || !h) return std::nullopt;
    PROCESS_BASIC_INFORMATION basis{};
    ULONG laenge = 0;
    if (abfrage(h.get(), ProcessBasicInformation, &basis, sizeof basis, &laenge) < 0 || !basis.PebBaseAddress)
        return std::nullopt;
    // Three steps lead to the text: the basic information gives the address of the PEB, the PEB
    // that of the parameter block, and the block that of the characters. All are addresses in the
    // other process, so they may only be handed to ReadProcessMemory and never followed directly.
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameter{};
    SIZE_T gelesen = 0;
    if (!ReadProcessMemory(h.get(), basis.PebBaseAddress, &peb, sizeof peb, &gelesen) || gelesen != sizeof peb ||
        !peb.ProcessParameters)
        return std::nullopt;
    if (!ReadProcessMemory(h.get(), peb.ProcessParameters, &parameter, sizeof parameter, &gelesen) ||
        gelesen != sizeof parameter)
        return std::nullopt;
    const UNICODE_STRING zeile = parameter.CommandLine;
    // Length counts bytes, two for each character: 10 means five characters. An odd length, or one
    // above the capacity, cannot belong to a sound block.
    if (zeile.Length % 2 || zeile.Length > zeile.MaximumLength) return std::nullopt;
    std::wstring text(zeile.Length / 2, L'\0');
    if (zeile.Length &&
        (!ReadProcessMemory(h.get(), zeile.Buffer, text.data(), zeile.Length, &gelesen) || gelesen != zeile.Length))
        return std::nullopt;
    return schmal_ersetzt(text);
}

// A started child: its process (which keeps its id from being reused) and its job.
struct Kind {
    Griff prozess;
    // Empty when the child could not be put into a job; prozess_beenden then ends the process
    // alone.
    Griff job;
};

// Guards the table only. It is held for a lookup or a change, not during a wait, so a thread
// waiting for one child does not hold up the others.
std::mutex kinder_sperre;
std::map<Pid, std::shared_ptr<Kind>> kinder;

// Returns shared ownership, so the handles stay open for a caller that is still waiting on them
// even when another thread reaps the child and drops the entry.
std::shared_ptr<Kind> kind(Pid pid) {
    std::lock_guard l(kinder_sperre);
    auto it = kinder.find(pid);
    return it == kinder.end() ? nullptr : it->second;
}

// Two threads may see the same child end; the first removes the entry and the second finds nothing
// to do.
void vergessen(Pid pid, const std::shared_ptr<Kind>& k) {
    std::lock_guard l(kinder_sperre);
    auto it = kinder.find(pid);
    if (it != kinder.end() && it->second == k) kinder.erase(it);
}

Nachschau kein_kind() { return {Nachschau::Lage::fehler, 0, std::make_error_code(std::errc::no_child_process)}; }

// The exit code of an ended child, which is then reaped.
Nachschau ende(Pid pid, const std::shared_ptr<Kind>& k) {
    // The code is read before the entry is dropped, and a failure leaves the entry in place, so
    // the child can be asked about again. Codes above 0x7FFFFFFF come out negative: 0xC0000005
    // gives -1073741819.
    DWORD code = 0;
    if (!GetExitCodeProcess(k->prozess.get(), &code)) return {Nachschau::Lage::fehler, 0, letzter_fehler()};
    vergessen(pid, k);
    return {Nachschau::Lage::beendet, static_cast<std::int32_t>(code)};
}

// The lengths are passed along because the views need not end in a NUL; TRUE makes the comparison
// ignore case.
bool name_gleich(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring_view eintrag_name(std::wstring_view eintrag) {
    // "=C:=C:\..." entries keep the first "=" in their name.
    return eintrag.substr(0, eintrag.find(L'=', 1));
}

// The launcher's environment with the command's variables in place of those of the same
// name (Windows compares names without case), sorted by name as the system expects.
std::wstring umgebungsblock(const Prozessbefehl& befehl) {
    std::vector<std::wstring> eintraege;
    std::vector<std::wstring> neue;
    for (const auto& [name, wert] : befehl.umgebung) neue.push_back(breit(name) + L"=" + breit(wert));
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // The block is a row of NUL-terminated entries closed by an empty one, so each step skips
        // an entry and its NUL.
        for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
            std::wstring_view eintrag(e);
            // Inherited entries that the command replaces are left out whatever their case: "Path"
            // in the launcher gives way to "PATH" in the command.
            const bool ersetzt = std::any_of(neue.begin(), neue.end(),
                                             [&](const std::wstring& n) { return name_gleich(eintrag_name(n), eintrag_name(eintrag)); });
            if (!ersetzt) eintraege.emplace_back(eintrag);
        }
        FreeEnvironmentStringsW(block);
    }
    eintraege.insert(eintraege.end(), neue.begin(), neue.end());
    std::stable_sort(eintraege.begin(), eintraege.end(), [](const std::wstring& a, const std::wstring& b) {
        auto na = eintrag_name(a), nb = eintrag_name(b);
        return CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(), static_cast<int>(nb.size()), TRUE) ==
               CSTR_LESS_THAN;
    });
    // Joins the entries into the form CreateProcessW reads: A=1 and B=2 become "A=1", NUL, "B=2",
    // NUL, NUL. Without entries two NULs are still written.
    std::wstring aus;
    for (const auto& e : eintraege) {
        aus += e;
        aus += L'\0';
    }
    if (aus.empty()) aus += L'\0';
    aus += L'\0';
    return aus;
}

}  // namespace

// Reads the answer to the query by class: a UNICODE_STRING at the start whose Buffer points at
// characters further on in the same memory. As that is an absolute address, the vector must be the
// very one that the query filled.
std::optional<std::string> befehlszeile_aus_antwort(const std::vector<unsigned char>& puffer) {
    if (puffer.size() < sizeof(UNICODE_STRING)) return std::nullopt;
    UNICODE_STRING kopf;
    std::memcpy(&kopf, puffer.data(), sizeof kopf);
    const auto anfang = reinterpret_cast<std::uintptr_t>(puffer.data());
    const auto ende = anfang + puffer.size();
    const auto zeichen = reinterpret_cast<std::uintptr_t>(kopf.Buffer);
    // The order matters: only once the text is known to start at or before the end can `ende -
    // zeichen` not wrap around, and then the length is held against what is left.
    if (zeichen < anfang || zeichen > ende || kopf.Length > ende - zeichen || kopf.MaximumLength < kopf.Length)
        return std::nullopt;
    std::wstring text(kopf.Length / 2, L'\0');
    std::memcpy(text.data(), puffer.data() + (zeichen - anfang), text.size() * sizeof(wchar_t));
    return schmal_ersetzt(text);
}

// Quotes one argument so that CommandLineToArgvW and the usual C start-up code read it back
// unchanged. C:\x stays bare, an empty argument becomes "" so that it is not lost, and a\"b
// becomes "a\\\"b".
std::wstring argument_quoten(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring aus = L"\"";
    // Backslashes are counted and not written at once, because how many are needed depends on the
    // character after them.
    std::size_t striche = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++striche;
            continue;
        }
        // Backslashes count double only before a quote.
        aus.append(c == L'"' ? striche * 2 + 1 : striche, L'\\');
        striche = 0;
        aus += c;
    }
    aus.append(striche * 2, L'\\');
    aus += L'"';
    return aus;
}

std::optional<std::vector<ProzessEintrag>> prozessliste() {
    Griff bild(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!bild) return std::nullopt;
    std::vector<ProzessEintrag> liste;
    PROCESSENTRY32W e{};
    // The system refuses the call when the size field is not set.
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(bild.get(), &e); ok; ok = Process32NextW(bild.get(), &e)) {
        const std::wstring_view name(e.szExeFile, wcsnlen(e.szExeFile, MAX_PATH));
        liste.push_back({static_cast<Pid>(e.th32ProcessID), schmal_ersetzt(name)});
        e.dwSize = sizeof e;
    }
    std::sort(liste.begin(), liste.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return liste;
}

std::optional<std::string> befehlszeile_lesen(Pid pid) {
    auto abfrage = nt_abfrage();
    if (!abfrage) return std::nullopt;
    NTSTATUS status = 0;
    std::vector<unsigned char> puffer;
    {
        // Opened in a block of its own, so the handle is closed before the fallback opens the
        // process again with other rights.
        Griff h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        if (!h) return std::nullopt;
        puffer.assign(8192, 0);
        ULONG laenge = 0;
        status = abfrage(h.get(), prozess_befehlszeile_klasse, puffer.data(), static_cast<ULONG>(puffer.size()), &laenge);
        // The refused query has put the needed size into `laenge`, and one more try is made with
        // that. A size above the limit is not allocated; the failed status then leads to none
        // below.
        if ((status == puffer_zu_klein || status == laenge_falsch) && laenge >= 1 && laenge <= befehlszeile_hoechstens) {
            // Rounded up to a multiple of 8: 8193 gives 8200.
            puffer.assign((laenge + 7) / 8 * 8, 0);
            status = abfrage(h.get(), prozess_befehlszeile_klasse, puffer.data(), static_cast<ULONG>(puffer.size()), &laenge);
        }
    }
    if (status == klasse_unbekannt || status == nicht_umgesetzt) return befehlszeile_aus_speicher(pid);
    if (status < 0) return std::nullopt;
    return befehlszeile_aus_antwort(puffer);
}

std::optional<std::vector<std::string>> befehlsargumente_lesen(Pid pid) {
    auto zeile = befehlszeile_lesen(pid);
    if (!zeile) return std::nullopt;
    std::vector<std::string> argumente;
    const std::wstring breite = breit(*zeile);
    // CommandLineToArgvW answers an empty line with the path of the calling program, so a blank
    // one must end here with no arguments.
    if (breite.find_first_not_of(L" \t") == std::wstring::npos) return argumente;
    int anzahl = 0;
    LPWSTR* teile = CommandLineToArgvW(breite.c_str(), &anzahl);
    if (!teile) return std::nullopt;
    for (int i = 0; i < anzahl; ++i) argumente.push_back(schmal_ersetzt(teile[i]));
    // The array and its strings are one allocation, freed in one call once they have been copied.
    LocalFree(teile);
    return argumente;
}

std::optional<std::string> arbeitsordner(Pid) { return std::nullopt; }

std::optional<std::string> exe_pfad(Pid pid) {
    Griff h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!h) return std::nullopt;
    std::wstring puffer(32768, L'\0');
    // Holds the capacity going in and the number of characters without the NUL coming back, to
    // which the buffer is then cut.
    DWORD laenge = static_cast<DWORD>(puffer.size());
    if (!QueryFullProcessImageNameW(h.get(), 0, puffer.data(), &laenge) || laenge == 0) return std::nullopt;
    puffer.resize(laenge);
    return schmal_ersetzt(puffer);
}

// Gone when no process has the id any more; ending once its handle is signalled. One that
// may not be opened is alive.
bool prozess_endet(Pid pid) {
    Griff h(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!h) return GetLastError() == ERROR_INVALID_PARAMETER;
    // A wait of 0 only looks and returns at once.
    return WaitForSingleObject(h.get(), 0) == WAIT_OBJECT_0;
}

Pid eigene_pid() { return static_cast<Pid>(GetCurrentProcessId()); }

std::optional<Pid> prozess_starten(const Prozessbefehl& befehl, std::error_code& fehler) {
    fehler.clear();
    const std::wstring programm = voller_pfad(befehl.programm);
    // The program's path is quoted directly, as a Windows path cannot contain a quote. It is also
    // passed separately to CreateProcessW, so the system need not work out from the line where the
    // program's name ends.
    std::wstring zeile = L"\"" + programm + L"\"";
    for (std::size_t i = 0; i < befehl.argumente.size(); ++i) {
        const std::wstring arg = breit(befehl.argumente[i]);
        // Only the last argument can be taken as it stands: /D=C:\My Games goes on the line
        // without quotes, while any earlier argument is still quoted as needed.
        const bool roh = befehl.letztes_wortgetreu && i + 1 == befehl.argumente.size();
        zeile += L" " + (roh ? arg : argument_quoten(arg));
    }
    std::wstring umgebung = umgebungsblock(befehl);
    std::wstring ordner = befehl.arbeitsordner ? voller_pfad(*befehl.arbeitsordner) : std::wstring();

    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION info{};
    // Suspended until it sits in its job, so that nothing it starts escapes the job.
    const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. FALSE keeps the launcher's inheritable handles out of the child.
    if (!CreateProcessW(programm.c_str(), zeile.data(), nullptr, nullptr, FALSE, flags, umgebung.data(),
                        ordner.empty() ? nullptr : ordner.c_str(), &start, &info)) {
        fehler = letzter_fehler();
        return std::nullopt;
    }
    auto k = std::make_shared<Kind>();
    k->prozess = Griff(info.hProcess);
    Griff faden(info.hThread);
    // No limits are set on the job, so closing its handle when the child is reaped does not end
    // helpers that are still running.
    Griff job(CreateJobObjectW(nullptr, nullptr));
    // Without a job (a launcher inside a job that allows none) only the child itself can be ended.
    if (job && AssignProcessToJobObject(job.get(), info.hProcess)) k->job = std::move(job);
    // Has to come after the attempt to join the job, and on both outcomes, or the child would stay
    // suspended.
    ResumeThread(faden.get());
    const Pid pid = static_cast<Pid>(info.dwProcessId);
    std::lock_guard l(kinder_sperre);
    // The child may have ended by now, but its open handle keeps the id from being given to
    // another process, so the entry is still about this child.
    kinder[pid] = std::move(k);
    return pid;
}

Nachschau prozess_ansehen(Pid pid) {
    auto k = kind(pid);
    if (!k) return kein_kind();
    // Asks the handle and not the exit code, because a child may itself return 259, the value
    // Windows reports for a running process. A look that finds the end also reaps, so the next one
    // reports no child.
    switch (WaitForSingleObject(k->prozess.get(), 0)) {
        case WAIT_TIMEOUT: return {Nachschau::Lage::laeuft, 0};
        case WAIT_OBJECT_0: return ende(pid, k);
        default: return {Nachschau::Lage::fehler, 0, letzter_fehler()};
    }
}

void prozess_ernten(Pid pid) { prozess_warten(pid); }

Nachschau prozess_warten(Pid pid) {
    auto k = kind(pid);
    if (!k) return kein_kind();
    // Waits without the lock; `k` keeps the handle open all the while.
    if (WaitForSingleObject(k->prozess.get(), INFINITE) != WAIT_OBJECT_0)
        return {Nachschau::Lage::fehler, 0, letzter_fehler()};
    return ende(pid, k);
}

std::error_code prozess_beenden(Pid pid) {
    auto k = kind(pid);
    if (!k) return std::make_error_code(std::errc::no_such_process);
    // Ends the child together with the helpers in its job, each with exit code 1. If that fails,
    // the child alone is ended. The entry stays in the table until the caller reaps it.
    if (k->job && TerminateJobObject(k->job.get(), 1)) return {};
    if (TerminateProcess(k->prozess.get(), 1)) return {};
    // One that has ended by itself meanwhile is ended.
    if (WaitForSingleObject(k->prozess.get(), 0) == WAIT_OBJECT_0) return {};
    return letzter_fehler();
}

std::optional<fs::path> programm_finden(std::string_view name) {
    // A separator or a colon makes it a path and not a name to look up.
    if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
    auto pfad = umgebung_breit(L"PATH");
    if (!pfad) return std::nullopt;
    std::vector<std::wstring> endungen{L""};
    // A name with an extension is tried as it is. Without one it is tried only with the endings of
    // PATHEXT, or the four defaults: "wine" is looked for as wine.COM, then wine.EXE and so on.
    if (fs::path(breit(name)).extension().empty()) {
        auto pathext = umgebung_breit(L"PATHEXT");
        std::wstring_view rest = pathext ? std::wstring_view(*pathext) : std::wstring_view(L".COM;.EXE;.BAT;.CMD");
        endungen.clear();
        while (!rest.empty()) {
            auto ende = rest.find(L';');
            if (auto teil = rest.substr(0, ende); !teil.empty()) endungen.emplace_back(teil);
            rest = ende == std::wstring_view::npos ? std::wstring_view{} : rest.substr(ende + 1);
        }
    }
    std::wstring_view rest(*pfad);
    while (!rest.empty()) {
        auto ende = rest.find(L';');
        const std::wstring ordner(rest.substr(0, ende));
        rest = ende == std::wstring_view::npos ? std::wstring_view{} : rest.substr(ende + 1);
        if (ordner.empty()) continue;
        // All endings are tried in one folder before the next, so the order of PATH outweighs that
        // of the endings.
        for (const auto& endung : endungen) {
            fs::path kandidat = fs::path(ordner) / (breit(name) + endung);
            const DWORD a = GetFileAttributesW(langer_pfad(kandidat).c_str());
            if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) return kandidat;
        }
    }
    return std::nullopt;
}

}  // namespace tarnwick::plattform

namespace tarnwick::plattform {

bool ist_windows_programm(const fs::path& datei) {
    // Sharing every kind of access lets the file be opened while another program that shares
    // reading has it open for writing or deleting.
    Griff f(CreateFileW(langer_pfad(datei).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // A pipe or a device in the file's place is not waited on.
    if (GetFileType(f.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(f.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const std::uint64_t groesse = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    auto lesen = [&](std::uint64_t ab, unsigned char* ziel, DWORD laenge) {
        // Carries the 64-bit offset in two halves, so each read names its own place and does not
        // depend on the file pointer.
        OVERLAPPED stelle{};
        stelle.Offset = static_cast<DWORD>(ab);
        stelle.OffsetHigh = static_cast<DWORD>(ab >> 32);
        DWORD gelesen = 0;
        return ReadFile(f.get(), ziel, laenge, &gelesen, &stelle) && gelesen == laenge;
    };
    unsigned char kopf[64];
    unsigned char signatur[4];
    // A file shorter than 64 bytes fails in the read, before the header is looked at.
    if (!lesen(0, kopf, sizeof kopf) || kopf[0] != 'M' || kopf[1] != 'Z') return false;
    // e_lfanew, little-endian, at 0x3C.
    const std::uint32_t ab = static_cast<std::uint32_t>(kopf[0x3C]) | static_cast<std::uint32_t>(kopf[0x3D]) << 8 |
                             static_cast<std::uint32_t>(kopf[0x3E]) << 16 | static_cast<std::uint32_t>(kopf[0x3F]) << 24;
    // An offset beyond the end is refused first, and a signature that the end cuts off fails in
    // `lesen`, so the comparison sees four bytes that were really read.
    return ab <= groesse && lesen(ab, signatur, 4) && std::memcmp(signatur, "PE\0\0", 4) == 0;
}

// Windows runs its own programs itself.
std::optional<Prozessbefehl> windows_start(Prozessbefehl befehl) { return befehl; }

}  // namespace tarnwick::plattform
