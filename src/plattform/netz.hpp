// What the core needs of the network beside the HTTP client: a listener on the loopback
// address whose connections are read and written without waiting.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::plattform {

class Verbindung {
public:
    virtual ~Verbindung() = default;  // closes
    // The bytes that have arrived, without waiting: empty when none yet, none when the peer
    // has closed or the connection failed.
    virtual std::optional<std::string> lesen() = 0;
    // Sends all bytes, waiting at most a moment for room; a peer that went away is no failure.
    virtual void senden(std::string_view bytes) = 0;
};

class Lauscher {
public:
    virtual ~Lauscher() = default;  // stops listening
    virtual int port() const = 0;
    // A connection that has come in, without waiting; none when there is none.
    virtual std::unique_ptr<Verbindung> annehmen() = 0;
};

class Netz {
public:
    virtual ~Netz() = default;
    // A listener on 127.0.0.1 at a port the system chooses. Throws std::system_error that
    // names the failing step.
    virtual std::unique_ptr<Lauscher> lauschen() = 0;
};

// This system's network.
std::shared_ptr<Netz> system_netz();

}  // namespace tarnwick::plattform
