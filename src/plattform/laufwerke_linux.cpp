#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "plattform/laufwerke.hpp"

namespace tarnwick::plattform {
namespace fs = std::filesystem;
namespace {

// File systems that live on a local disk; network shares, optical discs, memory and the
// kernel's own file systems are not drives in the sense of the search.
const std::set<std::string, std::less<>> platten_typen = {
    "ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "jfs", "reiserfs", "nilfs2", "bcachefs", "zfs",
    "ntfs", "ntfs3", "fuseblk", "vfat", "msdos", "exfat", "hfsplus",
};

// Fields of the mount table escape blanks, tabs, newlines and backslashes as octal.
std::string entschluesseln(std::string_view feld) {
    std::string aus;
    for (std::size_t i = 0; i < feld.size(); ++i) {
        if (feld[i] == '\\' && i + 3 < feld.size()) {
            auto oktal = feld.substr(i + 1, 3);
            if (std::all_of(oktal.begin(), oktal.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                aus += static_cast<char>((oktal[0] - '0') * 64 + (oktal[1] - '0') * 8 + (oktal[2] - '0'));
                i += 3;
                continue;
            }
        }
        aus += feld[i];
    }
    return aus;
}

std::string lesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

// A disk or a partition of one whose "removable" flag is set (USB sticks, card readers).
bool wechselbar(const std::string& quelle, const fs::path& block_ordner) {
    std::error_code ec;
    fs::path geraet = fs::weakly_canonical(quelle, ec);  // /dev/disk/by-uuid/... -> /dev/sdb1
    if (ec) geraet = quelle;
    fs::path eintrag = fs::canonical(block_ordner / geraet.filename(), ec);
    if (ec) return false;
    // A partition's entry lies inside its disk's entry.
    for (const fs::path& ordner : {eintrag, eintrag.parent_path()}) {
        std::string flag = lesen(ordner / "removable");
        if (!flag.empty()) return flag.front() == '1';
    }
    return false;
}

}  // namespace

std::vector<std::string> feste_laufwerke_aus(std::string_view mounts, const fs::path& block_ordner) {
    std::vector<std::string> wurzeln{"/"};  // the system's own drive, whatever it is mounted from
    std::istringstream zeilen{std::string(mounts)};
    std::string zeile;
    while (std::getline(zeilen, zeile)) {
        std::istringstream felder(zeile);
        std::string quelle, ziel, typ;
        if (!(felder >> quelle >> ziel >> typ)) continue;
        if (!platten_typen.count(typ)) continue;
        quelle = entschluesseln(quelle);
        // zfs names its pools, every other disk file system a device node.
        if (typ != "zfs" && quelle.rfind("/dev/", 0) != 0) continue;
        if (typ != "zfs" && wechselbar(quelle, block_ordner)) continue;
        wurzeln.push_back(entschluesseln(ziel));
    }
    std::sort(wurzeln.begin(), wurzeln.end());
    wurzeln.erase(std::unique(wurzeln.begin(), wurzeln.end()), wurzeln.end());
    return wurzeln;
}

std::vector<std::string> feste_laufwerke() {
    return feste_laufwerke_aus(lesen("/proc/self/mounts"), "/sys/class/block");
}

}  // namespace tarnwick::plattform
