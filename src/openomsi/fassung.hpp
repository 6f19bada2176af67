// The add-on's version rules: which release tags are plain versions, the number list of a
// version text, and the comparison number by number (1.10 is newer than 1.9; a suffix after
// "-" or "+" carries no weight).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnwick {

// A version text trimmed of white space with every leading lower-case "v" dropped ("vv1.2"
// gives "1.2", "V1.2" stays), as the server's and the health list's match read it.
std::string_view ohne_kleine_v(std::string_view text);
// The same with a leading "V" dropped too, as the lists of faulty versions store them.
std::string_view ohne_v(std::string_view text);

enum class Vergleich { kleiner, gleich, groesser, unvergleichbar };

// 1 to 32 bytes of ASCII digits and full stops, beginning with a digit ("1..2" and "007"
// pass; "v1.2", "1.2.3-rc1" and "" fail).
bool fassung_gueltig(std::string_view text);

// Trimmed, every leading "v" or "V" dropped, split at ".", "-" and "+"; the pieces from the
// left while each one is a decimal number that fits into 64 bits.
std::vector<std::uint64_t> fassung_zerlegen(std::string_view text);

// `a` against `b` (groesser: `a` is the newer one); missing numbers count as 0, and a side
// without numbers is unvergleichbar.
Vergleich fassung_vergleichen(std::string_view a, std::string_view b);

}  // namespace tarnwick
