// The studio's packages: files served below "/pakete/" with byte ranges (Range, If-Range),
// entity tags, 206 and 416, as a download host does, and the preparation's API routes
// "download/<kauf>/fortschritt" and "download/<kauf>/link" that hand out their addresses.
// Tests queue faults for the next requests of a package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "studio.hpp"

namespace studio {

// What one request of a package gets instead of the plain answer.
struct Paketstoerung {
    int status = 0;                             // this status with an empty body
    std::optional<std::size_t> haengen_nach;    // the body stalls after this many bytes
    std::optional<std::size_t> abbrechen_nach;  // the connection closes after this many bytes
    bool ohne_laenge = false;                   // no Content-Length (chunked) and no Content-Range
    std::optional<std::uint64_t> anfang;        // a 206 from this byte on, whatever was asked
    std::optional<std::string> danach;          // once answered, the file has these bytes
};

// A ZIP archive of stored (uncompressed) entries, each with its CRC-32, in the given order.
// With `angeblich`, the directory claims that many uncompressed bytes for the last entry
// (in its ZIP64 field), as a lying package does.
std::string zip_gespeichert(const std::vector<std::pair<std::string, std::string>>& dateien,
                            std::uint64_t angeblich = 0);

class Pakete {
public:
    explicit Pakete(Server& server);

    // Serves the bytes or the file as "/pakete/<name>"; every change gives a new entity tag.
    void anbieten(const std::string& name, std::string inhalt);
    void anbieten_datei(const std::string& name, const std::filesystem::path& datei);
    std::string adresse(const std::string& name) const;  // with the server's address
    std::string etag(const std::string& name) const;

    // From now on every request gets 200 with the whole file, whatever range it asks for.
    void bereiche_ignorieren(bool ja);
    // From now on bodies go out at about this many bytes per second (0: as fast as they can),
    // so that a download on the loopback takes a while.
    void drosseln(std::uint64_t bytes_pro_sekunde);
    // The next requests of `name`, one fault each, in order.
    void stoeren(const std::string& name, std::vector<Paketstoerung> stoerungen);

    // The preparation of purchase `kauf` for the package `name`, in both languages: each
    // request of "download/<kauf>/fortschritt" answers "laeuft" with the next of `prozente`,
    // then "fertig"; "download/<kauf>/link" gives the package's address with a fresh
    // "?schein=<n>". Both want the device token ("anmeldung" 401 without one). With `immer`,
    // every preparation after a "fertig" runs through `prozente` again.
    void vorbereitung(std::uint64_t kauf, const std::string& name, std::vector<double> prozente = {},
                      bool immer = false);

private:
    struct Innen;
    std::shared_ptr<Innen> innen_;
};

}  // namespace studio
