#include "grundlage/laufzeit.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tarnwick {
namespace {

class Pool {
public:
    void starten(std::function<void()> aufgabe) {
        std::unique_lock l(m_);
        warteschlange_.push_back(std::move(aufgabe));
        // A woken thread counts as idle until it takes its task: only as many queued tasks
        // as there are idle threads can be left to them.
        if (warteschlange_.size() <= static_cast<std::size_t>(frei_)) {
            cv_.notify_one();
            return;
        }
        ++threads_;
        l.unlock();
        try {
            std::thread([this] { arbeiten(); }).detach();
        } catch (const std::system_error&) {
            std::fputs("Es konnte kein Thread für eine Aufgabe erstellt werden\n", stderr);
            std::abort();
        }
    }

private:
    void arbeiten() {
        std::unique_lock l(m_);
        for (;;) {
            ++frei_;
            // Idle threads leave after a while; the pool grows again on demand.
            bool da = cv_.wait_for(l, std::chrono::seconds(30), [&] { return !warteschlange_.empty(); });
            --frei_;
            if (!da) {
                --threads_;
                return;
            }
            auto aufgabe = std::move(warteschlange_.front());
            warteschlange_.pop_front();
            l.unlock();
            try {
                aufgabe();
            } catch (...) {
                // A task answers its own errors; nothing may unwind the pool thread.
            }
            l.lock();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> warteschlange_;
    int frei_ = 0;
    int threads_ = 0;
};

Pool& pool() {
    static auto* p = new Pool;  // never destroyed: detached threads may still use it at exit
    return *p;
}

}  // namespace

void aufgabe_starten(std::function<void()> aufgabe) { pool().starten(std::move(aufgabe)); }

FaireSperre::Halter& FaireSperre::Halter::operator=(Halter&& o) noexcept {
    if (this != &o) {
        freigeben();
        sperre_ = std::exchange(o.sperre_, nullptr);
    }
    return *this;
}

void FaireSperre::Halter::freigeben() {
    if (!sperre_) return;
    {
        std::lock_guard l(sperre_->m_);
        sperre_->belegt_ = false;
    }
    sperre_->cv_.notify_all();
    sperre_ = nullptr;
}

FaireSperre::Halter FaireSperre::nehmen(const std::atomic<bool>* abbruch) {
    std::unique_lock l(m_);
    std::uint64_t nummer = naechste_nummer_++;
    schlange_.push_back(nummer);
    for (;;) {
        if (abbruch && abbruch->load()) {
            schlange_.erase(std::find(schlange_.begin(), schlange_.end(), nummer));
            l.unlock();
            cv_.notify_all();  // the next in line may now be first
            return {};
        }
        if (!belegt_ && schlange_.front() == nummer) {
            schlange_.pop_front();
            belegt_ = true;
            return Halter(this);
        }
        // A cancel flag is set without notifying us; look at it now and then.
        cv_.wait_for(l, std::chrono::milliseconds(100));
    }
}

FaireSperre::Halter FaireSperre::versuchen() {
    std::lock_guard l(m_);
    if (belegt_ || !schlange_.empty()) return {};
    belegt_ = true;
    return Halter(this);
}

void FaireSperre::wecken() { cv_.notify_all(); }

std::size_t FaireSperre::wartende() {
    std::lock_guard l(m_);
    return schlange_.size();
}

bool FaireSperre::belegt() {
    std::lock_guard l(m_);
    return belegt_;
}

}  // namespace tarnwick
