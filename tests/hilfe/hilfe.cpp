#include "hilfe/hilfe.hpp"

#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testhilfe {

TempOrdner::TempOrdner() {
    std::string muster = (fs::temp_directory_path() / "tarnwick-test-XXXXXX").string();
    if (!::mkdtemp(muster.data())) throw std::runtime_error("mkdtemp");
    // A private parent: searches that look beside a folder (the game folder's neighbours)
    // must not find the folders of tests running at the same time.
    huelle_ = muster;
    pfad_ = huelle_ / "ordner";
    fs::create_directory(pfad_);
}

TempOrdner::~TempOrdner() {
    std::error_code ec;
    fs::remove_all(huelle_, ec);
}

std::string lesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw std::runtime_error("cannot read " + pfad.string());
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

void schreiben(const fs::path& pfad, const std::string& inhalt) {
    if (pfad.has_parent_path()) fs::create_directories(pfad.parent_path());
    std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
    aus << inhalt;
    if (!aus) throw std::runtime_error("cannot write " + pfad.string());
}

Umgebung::Umgebung(std::string name, const char* wert) : name_(std::move(name)) {
    if (const char* alt = std::getenv(name_.c_str())) {
        hatte_ = true;
        alt_ = alt;
    }
    if (wert) ::setenv(name_.c_str(), wert, 1);
    else ::unsetenv(name_.c_str());
}

Umgebung::~Umgebung() {
    if (hatte_) ::setenv(name_.c_str(), alt_.c_str(), 1);
    else ::unsetenv(name_.c_str());
}

std::string sha256_hex(const std::string& daten) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(daten.data()), daten.size(), d);
    static const char* z = "0123456789abcdef";
    std::string aus;
    for (unsigned char b : d) aus += {z[b >> 4], z[b & 15]};
    return aus;
}

void warten_bis(const std::function<bool()>& bedingung, const std::string& was, std::chrono::seconds grenze) {
    Wachhund hund(was, grenze);
    while (!bedingung()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

fs::path quelle(const fs::path& teil) { return fs::path(TARNWICK_QUELLEN) / teil; }

fs::path im_build(const fs::path& teil) { return fs::path(TARNWICK_BUILD) / teil; }

Wachhund::Wachhund(std::string was, std::chrono::seconds grenze) : was_(std::move(was)) {
    faden_ = std::thread([this, grenze] {
        std::unique_lock l(m_);
        if (cv_.wait_for(l, grenze, [&] { return fertig_; })) return;
        std::fprintf(stderr, "FAILED: still waiting for %s after %lld s\n", was_.c_str(),
                     static_cast<long long>(grenze.count()));
        std::fflush(stderr);
        std::_Exit(1);
    });
}

Wachhund::~Wachhund() {
    {
        std::lock_guard l(m_);
        fertig_ = true;
    }
    cv_.notify_all();
    faden_.join();
}

}  // namespace testhilfe
