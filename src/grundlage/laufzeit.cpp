#include "grundlage/laufzeit.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwick {

struct Laufzeit::Innen : std::enable_shared_from_this<Laufzeit::Innen> {
    struct Eintrag {
        std::function<void()> aufgabe;
        Uhr* uhr = nullptr;  // with a deadline to start by
        Zeitpunkt frist{};
        std::function<void()> abgelehnt;
    };

    const std::size_t hoechstens;
    mutable std::mutex m;
    std::condition_variable arbeit_cv;  // a task or the end for idle threads
    std::condition_variable fertig_cv;  // a task ended, or a thread left
    std::deque<Eintrag> schlange;
    std::unordered_map<std::thread::id, std::thread> faeden;  // alive, owned here
    std::vector<std::thread> gegangen;                           // left, to be joined
    int frei = 0;
    std::size_t laufend = 0;
    std::stop_source stopp;
    std::atomic<bool> ende{false};
    std::vector<std::function<void()>> bei_ende;
    bool ende_gemeldet = false;

    explicit Innen(std::size_t h) : hoechstens(h == 0 ? 1 : h) {}

    static void still(const std::function<void()>& f) {
        try {
            if (f) f();
        } catch (...) {
            // a task answers its own errors; nothing may unwind a pool thread
        }
    }

    void aufraeumen_gegangene(std::unique_lock<std::mutex>& l) {
        if (gegangen.empty()) return;
        auto weg = std::move(gegangen);
        gegangen.clear();
        l.unlock();
        for (auto& f : weg)
            if (f.joinable()) f.join();
        l.lock();
    }

    // Called with the lock held: makes a thread when every thread is busy and the ceiling
    // allows one. False when the system gave none.
    bool faden_dazu(std::unique_lock<std::mutex>& l) {
        (void)l;
        if (schlange.size() <= static_cast<std::size_t>(frei) || faeden.size() >= hoechstens) return true;
        try {
            std::thread f([selbst = shared_from_this()] { selbst->arbeiten(); });
            auto id = f.get_id();
            faeden.emplace(id, std::move(f));
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    void einreihen(Eintrag e) {
        std::unique_lock l(m);
        aufraeumen_gegangene(l);
        if (ende.load()) {
            l.unlock();
            still(e.abgelehnt);
            return;
        }
        schlange.push_back(std::move(e));
        // A woken thread counts as idle until it takes its task: only as many queued tasks
        // as there are idle threads can be left to them.
        if (!faden_dazu(l) && faeden.empty()) {
            // No thread at all: work with a deadline is answered now, the rest waits for the
            // next start to try again.
            std::vector<std::function<void()>> ablehnen;
            for (auto it = schlange.begin(); it != schlange.end();) {
                if (it->uhr) {
                    ablehnen.push_back(std::move(it->abgelehnt));
                    it = schlange.erase(it);
                } else {
                    ++it;
                }
            }
            l.unlock();
            for (auto& f : ablehnen) still(f);
            return;
        }
        arbeit_cv.notify_one();
    }

    void arbeiten() {
        std::unique_lock l(m);
        for (;;) {
            ++frei;
            // Idle threads leave after a while; the pool grows again on demand.
            bool da = arbeit_cv.wait_for(l, std::chrono::seconds(30), [&] { return !schlange.empty() || ende.load(); });
            --frei;
            if (!da || (schlange.empty() && ende.load())) break;
            Eintrag e = std::move(schlange.front());
            schlange.pop_front();
            ++laufend;
            l.unlock();
            if (e.uhr && e.uhr->jetzt() >= e.frist) still(e.abgelehnt);
            else still(e.aufgabe);
            e = Eintrag{};  // what the task held goes before it counts as ended
            l.lock();
            --laufend;
            fertig_cv.notify_all();
        }
        // Leaving: the thread is joined by whoever comes next (or by the end).
        auto it = faeden.find(std::this_thread::get_id());
        if (it != faeden.end()) {
            gegangen.push_back(std::move(it->second));
            faeden.erase(it);
        }
        fertig_cv.notify_all();
    }

    // `selbst`: running tasks that are the caller itself (a pool thread ending its pool).
    bool beenden(std::chrono::milliseconds grenze, std::size_t selbst = 0) {
        std::vector<std::function<void()>> melden;
        std::deque<Eintrag> verworfen;
        {
            std::lock_guard l(m);
            stopp.request_stop();
            ende = true;
            if (!ende_gemeldet) {
                ende_gemeldet = true;
                melden = std::move(bei_ende);
            }
            verworfen.swap(schlange);
        }
        arbeit_cv.notify_all();
        for (auto& f : melden) still(f);
        for (auto& e : verworfen) still(e.abgelehnt);
        verworfen.clear();
        std::unique_lock l(m);
        return fertig_cv.wait_for(l, grenze, [&] { return laufend <= selbst; });
    }
};

Laufzeit::Laufzeit(std::size_t hoechstens) : innen_(std::make_shared<Innen>(hoechstens)) {}

Laufzeit::~Laufzeit() {
    const auto ich = std::this_thread::get_id();
    bool eigener;
    {
        std::lock_guard l(innen_->m);
        eigener = innen_->faeden.count(ich) > 0;
    }
    innen_->beenden(std::chrono::hours(24 * 365), eigener ? 1 : 0);
    std::unique_lock l(innen_->m);
    // Every thread leaves once the queue is empty; one of ours that drops the pool's last
    // owner cannot join itself and keeps the shared state alive until it has left.
    innen_->fertig_cv.wait(l, [&] {
        return innen_->faeden.empty() || (innen_->faeden.size() == 1 && innen_->faeden.count(ich));
    });
    if (auto it = innen_->faeden.find(ich); it != innen_->faeden.end()) {
        it->second.detach();
        innen_->faeden.erase(it);
    }
    auto gegangen = std::move(innen_->gegangen);
    l.unlock();
    for (auto& f : gegangen)
        if (f.joinable() && f.get_id() != ich) f.join();
        else if (f.joinable()) f.detach();
}

void Laufzeit::starten(std::function<void()> aufgabe) { innen_->einreihen({std::move(aufgabe), nullptr, {}, {}}); }

void Laufzeit::starten(std::function<void()> aufgabe, Uhr& uhr, Zeitpunkt frist, std::function<void()> abgelehnt) {
    innen_->einreihen({std::move(aufgabe), &uhr, frist, std::move(abgelehnt)});
}

std::stop_token Laufzeit::stopp() const { return innen_->stopp.get_token(); }

const std::atomic<bool>* Laufzeit::ende() const { return &innen_->ende; }

bool Laufzeit::beendet() const { return innen_->ende.load(); }

void Laufzeit::bei_ende(std::function<void()> f) {
    {
        std::lock_guard l(innen_->m);
        if (!innen_->ende_gemeldet) {
            innen_->bei_ende.push_back(std::move(f));
            return;
        }
    }
    Innen::still(f);
}

bool Laufzeit::beenden(std::chrono::milliseconds grenze) { return innen_->beenden(grenze); }

std::size_t Laufzeit::faeden() const {
    std::lock_guard l(innen_->m);
    return innen_->faeden.size();
}

std::size_t Laufzeit::aufgaben() const {
    std::lock_guard l(innen_->m);
    return innen_->laufend + innen_->schlange.size();
}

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
