// What the Windows variants share: the Win32 headers, UTF-8 at the interface and UTF-16 at
// the calls, the system's errors, extended-length paths and handles that close themselves.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "plattform/zeichen.hpp"

namespace tarnwick::plattform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows keeps text as UTF-16");

inline std::wstring breit(std::string_view utf8) {
    const std::u16string u = utf16_aus_utf8(utf8);
    return std::wstring(u.begin(), u.end());
}

inline std::u16string_view als_utf16(std::wstring_view text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

// None for text with an unpaired surrogate.
inline std::optional<std::string> schmal(std::wstring_view text) { return utf8_aus_utf16(als_utf16(text)); }
inline std::string schmal_ersetzt(std::wstring_view text) { return utf8_aus_utf16_ersetzt(als_utf16(text)); }

inline std::error_code system_fehler(DWORD code) {
    return std::error_code(static_cast<int>(code), std::system_category());
}
inline std::error_code letzter_fehler() { return system_fehler(GetLastError()); }

// The system's own description of an error, in the user's language, without the line break
// that ends it.
inline std::string fehlertext(DWORD code) {
    wchar_t* puffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&puffer), 0, nullptr);
    std::wstring text = n && puffer ? std::wstring(puffer, n) : std::wstring();
    if (puffer) LocalFree(puffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) return "Windows error " + std::to_string(code);
    return schmal_ersetzt(text);
}

// An environment variable's value as the system keeps it, or none when it is not set.
inline std::optional<std::wstring> umgebung_breit(const wchar_t* name) {
    std::wstring wert(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD laenge = GetEnvironmentVariableW(name, wert.data(), static_cast<DWORD>(wert.size()));
        if (laenge == 0) {
            // An empty value also gives 0, but leaves the error alone.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (laenge < wert.size()) {
            wert.resize(laenge);
            return wert;
        }
        wert.assign(laenge, L'\0');  // the size it needs, with its NUL
    }
}

// The absolute, normalised form of a path ("." and ".." resolved, "/" as a backslash), as the
// system makes it without looking at the disk; the path itself when that fails.
inline std::wstring voller_pfad(const std::filesystem::path& pfad) {
    std::wstring w = pfad.native();
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    if (w.empty()) return w;
    const DWORD noetig = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (noetig == 0) return w;
    std::wstring voll(noetig, L'\0');
    const DWORD n = GetFullPathNameW(w.c_str(), noetig, voll.data(), nullptr);
    if (n == 0 || n >= noetig) return w;
    voll.resize(n);
    return voll;
}

// The extended-length form of a path ("\\?\C:\...", "\\?\UNC\server\share\..."), so that no
// call stops at MAX_PATH: made absolute and normalised first, since the prefix turns the
// system's own normalisation off. A path that already has a "\\?\" or "\\.\" prefix stays.
inline std::wstring langer_pfad(const std::filesystem::path& pfad) {
    std::wstring w = pfad.native();
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    if (w.rfind(LR"(\\?\)", 0) == 0 || w.rfind(LR"(\\.\)", 0) == 0) return w;
    const std::wstring voll = voller_pfad(w);
    if (voll.rfind(LR"(\\)", 0) == 0) return LR"(\\?\UNC\)" + voll.substr(2);
    if (voll.size() >= 2 && voll[1] == L':') return LR"(\\?\)" + voll;
    return voll;
}

// A handle closed when it goes; INVALID_HANDLE_VALUE and null both mean none.
class Griff {
public:
    Griff() = default;
    explicit Griff(HANDLE h) : h_(h) {}
    ~Griff() { schliessen(); }
    Griff(Griff&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Griff& operator=(Griff&& o) noexcept {
        if (this != &o) {
            schliessen();
            h_ = o.h_;
            o.h_ = nullptr;
        }
        return *this;
    }
    Griff(const Griff&) = delete;
    Griff& operator=(const Griff&) = delete;
    explicit operator bool() const { return h_ && h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    // Gives the handle up without closing it.
    HANDLE loslassen() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }

private:
    void schliessen() {
        if (*this) CloseHandle(h_);
        h_ = nullptr;
    }
    HANDLE h_ = nullptr;
};

}  // namespace tarnwick::plattform
