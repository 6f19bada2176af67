#include "plattform/oeffner.hpp"

#include <spawn.h>

#include <system_error>
#include <vector>

extern char** environ;

namespace tarnwick::plattform {
namespace {

class XdgOpen final : public Oeffner {
public:
    std::optional<std::uint32_t> oeffnen(const std::string& ziel) override {
        std::string programm = "xdg-open";
        std::vector<char*> argv{programm.data(), const_cast<char*>(ziel.c_str()), nullptr};
        pid_t pid = 0;
        int fehler = posix_spawnp(&pid, programm.c_str(), nullptr, nullptr, argv.data(), environ);
        if (fehler != 0) throw std::system_error(fehler, std::generic_category(), "xdg-open");
        return static_cast<std::uint32_t>(pid);
    }
};

}  // namespace

std::shared_ptr<Oeffner> system_oeffner() {
    static auto o = std::make_shared<XdgOpen>();
    return o;
}

}  // namespace tarnwick::plattform
