#include "plattform/oeffner.hpp"

#include <gio/gio.h>
#include <spawn.h>

#include <filesystem>
#include <system_error>
#include <vector>

extern char** environ;

namespace tarnwick::plattform {
namespace {

class XdgOpen final : public Oeffner {
public:
    std::optional<std::uint32_t> oeffnen(const std::string& ziel) override {
        // xdg-open reports a missing file only after it has returned; the Windows shell
        // refuses it at once, and so does this.
        std::error_code ec;
        if (ziel.starts_with('/') && !std::filesystem::exists(ziel, ec))
            throw std::system_error(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory), ziel);
        std::string programm = "xdg-open";
        std::vector<char*> argv{programm.data(), const_cast<char*>(ziel.c_str()), nullptr};
        pid_t pid = 0;
        int fehler = posix_spawnp(&pid, programm.c_str(), nullptr, nullptr, argv.data(), environ);
        if (fehler != 0) throw std::system_error(fehler, std::generic_category(), "xdg-open");
        return static_cast<std::uint32_t>(pid);
    }

    // GIO reads the same associations that xdg-open follows (mimeapps.list, the desktop
    // files' MimeType) and runs nothing to answer.
    bool handler_da(const std::string& schema) override {
        if (schema.empty()) return false;
        GAppInfo* handler = g_app_info_get_default_for_uri_scheme(schema.c_str());
        if (!handler) return false;
        g_object_unref(handler);
        return true;
    }
};

}  // namespace

std::shared_ptr<Oeffner> system_oeffner() {
    static auto o = std::make_shared<XdgOpen>();
    return o;
}

}  // namespace tarnwick::plattform
