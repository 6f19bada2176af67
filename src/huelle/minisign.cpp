#include "huelle/minisign.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include "grundlage/base64.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view UNTRAUT = "untrusted comment: ";
constexpr std::string_view VERTRAUT = "trusted comment: ";
// minisign's own limit of a trusted comment.
constexpr std::size_t KOMMENTAR_GRENZE = 8192;

// The lines of a small file: each ends with "\n" (a "\r" before it goes too); the last may
// lack it. None when the text holds a NUL.
std::optional<std::vector<std::string_view>> zeilen(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> aus;
    while (!text.empty()) {
        auto ende = text.find('\n');
        std::string_view zeile = text.substr(0, ende);
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        aus.push_back(zeile);
        if (ende == std::string_view::npos) break;
        text.remove_prefix(ende + 1);
    }
    return aus;
}

template <std::size_t N>
bool kopieren(std::string_view von, std::array<std::uint8_t, N>& nach) {
    if (von.size() != N) return false;
    std::copy(von.begin(), von.end(), nach.begin());
    return true;
}

struct PkeyLoeschen {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdLoeschen {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool ed25519_pruefen(const std::array<std::uint8_t, 32>& schluessel, const std::uint8_t* signatur,
                     const std::uint8_t* nachricht, std::size_t laenge) {
    std::unique_ptr<EVP_PKEY, PkeyLoeschen> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, schluessel.data(), schluessel.size()));
    std::unique_ptr<EVP_MD_CTX, MdLoeschen> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), signatur, 64, nachricht, laenge) == 1;
}

class Blake2b {
public:
    Blake2b() : ctx_(EVP_MD_CTX_new()) {
        ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_blake2b512(), nullptr) == 1;
    }
    void dazu(const void* daten, std::size_t laenge) {
        ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), daten, laenge) == 1;
    }
    std::optional<std::array<std::uint8_t, 64>> ende() {
        std::array<std::uint8_t, 64> aus{};
        unsigned int n = 0;
        if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), aus.data(), &n) != 1 || n != aus.size()) return std::nullopt;
        return aus;
    }

private:
    std::unique_ptr<EVP_MD_CTX, MdLoeschen> ctx_;
    bool ok_ = false;
};

bool ueber_nachricht(const MinisignSchluessel& s, const Minisignatur& sig, const std::uint8_t* daten,
                     std::size_t laenge) {
    return ed25519_pruefen(s.schluessel, sig.signatur.data(), daten, laenge);
}

}  // namespace

std::optional<MinisignSchluessel> minisign_schluessel_lesen(std::string_view text) {
    auto z = zeilen(text);
    if (!z || z->size() != 2 || !(*z)[0].starts_with(UNTRAUT)) return std::nullopt;
    auto bytes = base64_lesen((*z)[1]);
    if (!bytes || bytes->size() != 42 || !bytes->starts_with("Ed")) return std::nullopt;
    MinisignSchluessel s;
    kopieren(std::string_view(*bytes).substr(2, 8), s.id);
    kopieren(std::string_view(*bytes).substr(10), s.schluessel);
    return s;
}

std::optional<MinisignSchluessel> minisign_schluessel_aus_base64(std::string_view text) {
    auto datei = base64_lesen(text);
    if (!datei) return std::nullopt;
    return minisign_schluessel_lesen(*datei);
}

std::optional<Minisignatur> minisignatur_lesen(std::string_view text) {
    auto z = zeilen(text);
    if (!z || z->size() != 4 || !(*z)[0].starts_with(UNTRAUT) || !(*z)[2].starts_with(VERTRAUT)) return std::nullopt;
    auto zeile = base64_lesen((*z)[1]);
    auto global = base64_lesen((*z)[3]);
    if (!zeile || !global || zeile->size() != 74) return std::nullopt;
    Minisignatur sig;
    std::string_view alg = std::string_view(*zeile).substr(0, 2);
    if (alg == "ED") sig.vorgehasht = true;
    else if (alg != "Ed") return std::nullopt;
    kopieren(std::string_view(*zeile).substr(2, 8), sig.id);
    kopieren(std::string_view(*zeile).substr(10), sig.signatur);
    if (!kopieren(*global, sig.globale_signatur)) return std::nullopt;
    sig.vertrauter_kommentar = std::string((*z)[2].substr(VERTRAUT.size()));
    if (sig.vertrauter_kommentar.size() > KOMMENTAR_GRENZE) return std::nullopt;
    return sig;
}

bool minisignatur_passt(const MinisignSchluessel& s, const Minisignatur& sig) {
    if (s.id != sig.id) return false;
    std::vector<std::uint8_t> global(sig.signatur.begin(), sig.signatur.end());
    global.insert(global.end(), sig.vertrauter_kommentar.begin(), sig.vertrauter_kommentar.end());
    return ed25519_pruefen(s.schluessel, sig.globale_signatur.data(), global.data(), global.size());
}

bool minisign_pruefen(const MinisignSchluessel& s, const Minisignatur& sig, std::string_view inhalt) {
    if (!minisignatur_passt(s, sig)) return false;
    auto daten = reinterpret_cast<const std::uint8_t*>(inhalt.data());
    if (!sig.vorgehasht) return ueber_nachricht(s, sig, daten, inhalt.size());
    Blake2b h;
    h.dazu(daten, inhalt.size());
    auto digest = h.ende();
    return digest && ueber_nachricht(s, sig, digest->data(), digest->size());
}

bool minisign_datei_pruefen(const MinisignSchluessel& s, const Minisignatur& sig, const std::filesystem::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    if (!ein) return false;
    if (!sig.vorgehasht) {
        std::string inhalt((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
        return !ein.bad() && minisign_pruefen(s, sig, inhalt);
    }
    if (!minisignatur_passt(s, sig)) return false;
    Blake2b h;
    std::vector<char> puffer(1 << 16);
    while (ein) {
        ein.read(puffer.data(), static_cast<std::streamsize>(puffer.size()));
        h.dazu(puffer.data(), static_cast<std::size_t>(ein.gcount()));
    }
    if (ein.bad()) return false;
    auto digest = h.ende();
    return digest && ueber_nachricht(s, sig, digest->data(), digest->size());
}

}  // namespace tarnwick
