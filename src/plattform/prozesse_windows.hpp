// Pieces of the Windows process queries that tests reach directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::plattform {

// The command line from the reply of the native process query for class 60: a counted
// string header (length and maximum length in bytes, then the address of the characters)
// whose characters must lie inside the buffer itself; none when they do not.
std::optional<std::string> befehlszeile_aus_antwort(const std::vector<unsigned char>& puffer);

// One argument as the command line carries it, so that the system's parser gives it back
// unchanged: quoted when it is empty or holds a blank, tab or quote, with the backslashes
// before a quote and at the end doubled.
std::wstring argument_quoten(const std::wstring& argument);

}  // namespace tarnwick::plattform
