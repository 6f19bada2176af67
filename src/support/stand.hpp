// The support subsystem's part of the core state: the chosen ticket attachments and the beta
// image store. Both live in memory only.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tarnwick {

// The chosen attachments: kennung (24 lower-case hex digits) to the file's path as the dialog
// gave it. Entries come only from a passed check and go only with a successful send; nothing
// else empties it, signing out neither.
class Anhangtabelle {
public:
    using Eintraege = std::map<std::string, std::filesystem::path>;

    // Runs `f` on the entries under the table's lock. The lock is taken alone, never with
    // another one; the check and the send read their files under it, so they never
    // interleave.
    template <class F>
    auto mit(F&& f) {
        std::lock_guard l(m_);
        return f(eintraege_);
    }

private:
    std::mutex m_;
    Eintraege eintraege_;
};

using Bildbytes = std::vector<std::uint8_t>;

// A beta image on disk: a game screenshot (with Steam's preview, when it has one) or a picked
// file (never a preview).
struct BetaDatei {
    std::filesystem::path pfad;
    std::optional<std::filesystem::path> vorschau;
};

// One entry of the store: a file, or pasted or dropped bytes held once and shared with
// every reader.
using BetaBild = std::variant<BetaDatei, std::shared_ptr<const Bildbytes>>;

// The beta image store: kennung to image, and the kennungen of the bytes entries, oldest
// first. The map's lock is taken before the list's; neither is held across file or network
// work.
class BetaBilder {
public:
    // At most this many bytes entries stay; past this many entries the file entries go.
    static constexpr std::size_t ABGELEGT_HOECHSTENS = 2;
    static constexpr std::size_t EINTRAEGE_HOECHSTENS = 400;

    // Puts an entry in, replacing one of the same kennung. A bytes entry pushes the oldest
    // beyond the newest two out; when the store then holds more than 400 entries, every file
    // entry goes first.
    void merken(const std::string& kennung, BetaBild eintrag);
    // The entry (for bytes a shared reference, no copy); none when unknown.
    std::optional<BetaBild> finden(const std::string& kennung) const;
    // Removes the entry when it is a bytes entry; a file entry stays. The list is left alone.
    void bytes_entfernen(const std::string& kennung);
    // Empties the map, then the list, one after the other (on every sign-out).
    void leeren();

private:
    mutable std::mutex bilder_m_;
    std::unordered_map<std::string, BetaBild> bilder_;
    std::mutex abgelegt_m_;
    std::deque<std::string> abgelegt_;
};

class SupportStand {
public:
    Anhangtabelle anhaenge;
    BetaBilder beta;
};

}  // namespace tarnwick
