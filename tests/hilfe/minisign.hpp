// A minisign key pair made for the test with Debian's minisign (no password), signing and
// checking with the real tool.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "hilfe/hilfe.hpp"

namespace testhilfe {

class MinisignPaar {
public:
    // Makes the pair in a private folder of its own.
    MinisignPaar() {
        if (!ausfuehren("minisign -G -W -f -p " + q(pub()) + " -s " + q(sec()) + " >/dev/null"))
            throw std::runtime_error("minisign -G failed");
    }
    fs::path pub() const { return ordner_ / "minisign.pub"; }
    fs::path sec() const { return ordner_ / "minisign.key"; }
    std::string pub_text() const { return lesen(pub()); }

    // The text of a signature file of `datei`: prehashed ("ED"), or the legacy form ("Ed").
    std::string signieren(const fs::path& datei, bool alt = false, const std::string& kommentar = "timestamp:1") const {
        fs::path sig = ordner_ / "signatur";
        std::string befehl = "minisign -S " + std::string(alt ? "-l " : "") + "-s " + q(sec()) + " -m " + q(datei) +
                             " -x " + q(sig) + " -t " + q(kommentar) + " >/dev/null";
        if (!ausfuehren(befehl)) throw std::runtime_error("minisign -S failed");
        return lesen(sig);
    }

    // minisign's own verdict on a file and a signature file's text.
    bool minisign_sagt_gut(const fs::path& datei, const std::string& signatur) const {
        fs::path sig = ordner_ / "pruefen.minisig";
        schreiben(sig, signatur);
        return ausfuehren("minisign -V -q -p " + q(pub()) + " -m " + q(datei) + " -x " + q(sig) + " >/dev/null 2>&1");
    }

    static std::string q(const fs::path& p) {
        std::string aus = "'";
        for (char c : p.string()) aus += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return aus + "'";
    }
    static bool ausfuehren(const std::string& befehl) { return std::system(befehl.c_str()) == 0; }

private:
    TempOrdner ordner_;
};

}  // namespace testhilfe
