#include "support/stand.hpp"

namespace tarnwick {

void BetaBilder::merken(const std::string& kennung, BetaBild eintrag) {
    std::lock_guard bilder(bilder_m_);
    if (std::holds_alternative<std::shared_ptr<const Bildbytes>>(eintrag)) {
        std::lock_guard abgelegt(abgelegt_m_);
        abgelegt_.push_back(kennung);
        while (abgelegt_.size() > ABGELEGT_HOECHSTENS) {
            bilder_.erase(abgelegt_.front());
            abgelegt_.pop_front();
        }
    }
    if (bilder_.size() > EINTRAEGE_HOECHSTENS)
        std::erase_if(bilder_, [](const auto& e) { return std::holds_alternative<BetaDatei>(e.second); });
    bilder_.insert_or_assign(kennung, std::move(eintrag));
}

std::optional<BetaBild> BetaBilder::finden(const std::string& kennung) const {
    std::lock_guard l(bilder_m_);
    auto it = bilder_.find(kennung);
    if (it == bilder_.end()) return std::nullopt;
    return it->second;
}

void BetaBilder::bytes_entfernen(const std::string& kennung) {
    std::lock_guard l(bilder_m_);
    auto it = bilder_.find(kennung);
    if (it != bilder_.end() && !std::holds_alternative<BetaDatei>(it->second)) bilder_.erase(it);
}

void BetaBilder::leeren() {
    decltype(bilder_) weg;
    {
        std::lock_guard l(bilder_m_);
        weg.swap(bilder_);
    }
    {
        std::lock_guard l(abgelegt_m_);
        abgelegt_.clear();
    }
    // The bytes are freed here, outside the locks.
}

}  // namespace tarnwick
