// What a folder tree holds, byte for byte, for comparing it before and after some work:
// every entry below the folder by its relative path, a file with its content, a folder as
// "/", a link as "-> " and its target (never followed).
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "hilfe/hilfe.hpp"

namespace testhilfe {

inline std::map<std::string, std::string> ordnerbild(const fs::path& ordner) {
    std::map<std::string, std::string> bild;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(ordner, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().lexically_relative(ordner).generic_string();
        if (it->is_symlink()) bild[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) bild[name] = "/";
        else bild[name] = lesen(it->path());
    }
    return bild;
}

}  // namespace testhilfe
