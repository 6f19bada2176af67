// Opening addresses and files with the program that the user's system assigns to them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarnwick::plattform {

class Oeffner {
public:
    virtual ~Oeffner() = default;
    // Hands `ziel` to the system's opener. Returns the opener's process when one was started
    // that the caller must reap (Linux: xdg-open, started with an argument vector, never a
    // shell), none when nothing is left to reap (Windows: ShellExecuteExW). Throws
    // std::system_error, or std::runtime_error with the system's text, when it cannot start.
    virtual std::optional<std::uint32_t> oeffnen(const std::string& ziel) = 0;
    // Whether the system names a program that opens addresses of the scheme `schema` (such as
    // "steam"). Linux: the desktop's handler of "x-scheme-handler/<schema>"; Windows: a
    // non-blank command under the user's or the machine's Classes\<schema>\Shell\Open\Command.
    // Never throws; what cannot be read counts as no handler.
    virtual bool handler_da(const std::string& schema) = 0;
};

// This system's opener.
std::shared_ptr<Oeffner> system_oeffner();

}  // namespace tarnwick::plattform
