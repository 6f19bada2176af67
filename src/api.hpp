// The server client: the base address and the one HTTP client of the process.
#pragma once

#include <memory>
#include <string>

namespace tarnwick {

struct Api {
    std::string adresse;  // without a closing "/"
};

// LAUNCHER_SERVER when it is "http://127.0.0.1:" and digits, else the built-in address.
std::string server_adresse();
// The server base address built into the program.
std::string eingebauter_server();
std::shared_ptr<const Api> api_bauen(const std::string& adresse);

}  // namespace tarnwick
