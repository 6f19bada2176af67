// The single-instance rule: a lock file in the user's runtime folder, and beside it a socket
// through which a second start reaches the running instance.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {

// Receives a second process's arguments and working folder, on a thread of its own.
using ZweiteInstanz = std::function<void(std::vector<std::string> argumente, std::string ordner)>;

class Einzelinstanz {
public:
    ~Einzelinstanz();
    Einzelinstanz(const Einzelinstanz&) = delete;
    Einzelinstanz& operator=(const Einzelinstanz&) = delete;

    // Takes the rule's lock for `kennung` in `ordner` and listens for later starts. When
    // another process holds the lock, passes `argumente` and `arbeitsordner` on to it (a
    // failure to reach it is ignored) and returns null. When no lock can be had at all
    // (an unwritable folder), returns an instance that holds nothing, so the start goes on.
    static std::unique_ptr<Einzelinstanz> beanspruchen(const std::filesystem::path& ordner, const std::string& kennung,
                                                        const std::vector<std::string>& argumente,
                                                        const std::string& arbeitsordner, ZweiteInstanz rueckruf);

private:
    Einzelinstanz() = default;
    void horchen();

    int sperre_ = -1;
    int hoerer_ = -1;
    std::filesystem::path steckdose_;
    ZweiteInstanz rueckruf_;
    std::thread faden_;
};

}  // namespace tarnwick
