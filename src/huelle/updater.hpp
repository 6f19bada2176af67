// The shell's signed updater: a feed in our own format, the download of the installer it
// names, the check of its minisign signature against the key built into the program, and
// the installation by the verified installer. No GTK here.
//
// The feed: {"version", "notes", "pub_date", "platforms": {"linux-x86_64": {"url",
// "signature"}}}, `signature` being the text of a minisign signature file in Base64.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "huelle/minisign.hpp"
#include "kanal/app.hpp"

namespace tarnwick {

class HttpKlient;

struct Updaterumfeld {
    std::optional<MinisignSchluessel> schluessel;  // none: every update is refused
    std::string version;                           // the running launcher's
    std::string plattform = "linux-x86_64";
    std::shared_ptr<const HttpKlient> client;
    // The folder the installer is downloaded into, made when asked for.
    std::function<std::filesystem::path()> ablage;
    std::vector<std::string> setup_argumente = {"/P", "/UPDATE"};
};

// The updater for `feeds`, each of which must be https, or http on 127.0.0.1 with a port.
// Throws std::invalid_argument for an address that is neither (or no address at all), and
// std::runtime_error for an empty list.
std::unique_ptr<Updater> signierter_updater(const Updaterumfeld& umfeld, const std::vector<std::string>& feeds);

}  // namespace tarnwick
