// The stand-in of the code-hosting service that publishes openOMSI: the newest release, the
// project's "health.json" and the release files, on 127.0.0.1 at a port of its own. Its
// base address is what LAUNCHER_OPENOMSI_QUELLE names. Every answer can be replaced, so a
// test can make it fail, lie or redirect in any of the ways the launcher must survive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "studio.hpp"

namespace feed {

inline const std::string RELEASE_PFAD = "/repos/openOMSI-org/openOMSI/releases/latest";
inline const std::string HEALTH_PFAD = "/openOMSI-org/openOMSI/main/release/health.json";
inline const std::string DOWNLOAD_PFAD = "/openOMSI-org/openOMSI/releases/download/";

// Lower-case hex SHA-256 of the bytes.
std::string sha256_hex(const std::string& inhalt);

class Feed {
public:
    Feed();  // no release yet; "health.json" answers 404

    int port() const;
    std::string basis() const;  // "http://127.0.0.1:<port>"
    std::string download_praefix() const;

    // The release reply: 200 with this record, or any answer at all.
    void release(const nlohmann::json& record);
    void release_antwort(studio::Antwort antwort);
    void health(const nlohmann::json& wert);
    void health_antwort(studio::Antwort antwort);

    // Serves `inhalt` as the file `name` of the release `tag` and returns the asset record
    // that declares it truthfully (name, address, digest, size, state "uploaded"). With a rate
    // the file goes out at that many bytes a second.
    nlohmann::json datei(const std::string& tag, const std::string& name, const std::string& inhalt,
                         std::uint64_t bytes_pro_sekunde = 0);
    // A stable release record with these assets.
    static nlohmann::json release_record(const std::string& tag, nlohmann::json assets);

    // `pfad` answers with a redirect to `ziel` (a path or a whole address).
    void weiterleitung(const std::string& pfad, const std::string& ziel, int status = 302);

    std::vector<studio::Anfrage> anfragen(const std::string& pfad) const;
    studio::Server& server() { return server_; }

private:
    studio::Server server_;
};

}  // namespace feed
