// The current user's data protection: bytes sealed so that only this user on this machine
// can open them again, and any change to a sealed byte makes them unreadable.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::plattform {

class Datenschutz {
public:
    virtual ~Datenschutz() = default;
    // The sealed form of `klartext`, bound to `entropie` (a fixed value of the caller that
    // every opening must give again). None when sealing fails; no user interface appears.
    virtual std::optional<std::string> schuetzen(std::string_view klartext, std::string_view entropie) = 0;
    // The plain bytes, or none when the bytes were sealed by another user, under another key or
    // entropy, were changed, or are no sealed bytes at all.
    virtual std::optional<std::string> oeffnen(std::string_view geschuetzt, std::string_view entropie) = 0;
};

// The largest input of one call: the Windows facility takes a 32-bit length.
inline constexpr std::size_t DATENSCHUTZ_GRENZE = 0xFFFFFFFFu;

// The current user's protection. Windows: CryptProtectData / CryptUnprotectData. Linux:
// AES-256-GCM under the user's key file (datenschutz_linux.hpp) in the configuration folder
// ($XDG_CONFIG_HOME, else ~/.config, then "tarnwick"); without either, every call fails.
std::shared_ptr<Datenschutz> benutzer_datenschutz();

// Fails every call: where no protection can be had, nothing is sealed or opened.
std::shared_ptr<Datenschutz> kein_datenschutz();

}  // namespace tarnwick::plattform
