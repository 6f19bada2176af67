// The fixed drives: where the search looks for the usual game folders. Windows: the present
// drives of type DRIVE_FIXED, "A:\" to "Z:\". Linux: the mounted file systems of disks that
// are not removable (/proc/self/mounts), and always the root.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::plattform {

// The roots of the fixed drives in byte order, each once. Never fails.
std::vector<std::string> feste_laufwerke();

// The same from a mount table in the format of /proc/self/mounts, with the block devices'
// sysfs entries under `block_ordner` (/sys/class/block), for tests.
std::vector<std::string> feste_laufwerke_aus(std::string_view mounts, const std::filesystem::path& block_ordner);

}  // namespace tarnwick::plattform
