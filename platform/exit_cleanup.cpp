#include "platform/exit_cleanup.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Registered {
    CleanupStage stage;
    std::function<void()> action;
};

// The registry outlives every static object that could still register or run an action.
struct Registry {
    std::mutex mutex;
    std::map<std::uint64_t, Registered> entries;
    std::uint64_t next_id = 1;
    bool closing = false;
    // The thread running the actions, until they are all done.
    std::thread::id running;
    bool done = false;
    std::condition_variable finished;
};

Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

void run_quietly(const std::function<void()>& action) noexcept {
    try {
        action();
    } catch (...) {
        // An action that fails leaves its resource behind; the others still run.
    }
}

}  // namespace

ExitCleanup::ExitCleanup(CleanupStage stage, std::function<void()> action) {
    Registry& reg = registry();
    std::unique_lock lock(reg.mutex);
    if (reg.closing) {
        lock.unlock();
        run_quietly(action);
        return;
    }
    id_ = reg.next_id++;
    reg.entries.emplace(id_, Registered{stage, std::move(action)});
}

ExitCleanup::~ExitCleanup() {
    release();
}

ExitCleanup::ExitCleanup(ExitCleanup&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

ExitCleanup& ExitCleanup::operator=(ExitCleanup&& other) noexcept {
    if (this != &other) {
        release();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void ExitCleanup::release() noexcept {
    if (id_ == 0)
        return;
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.entries.erase(id_);
    id_ = 0;
}

void run_exit_cleanups() noexcept {
    Registry& reg = registry();
    std::vector<Registered> taken;
    {
        std::unique_lock lock(reg.mutex);
        if (reg.closing) {
            // Another thread is already cleaning up: the process must not end under it. An
            // action that ends the process itself (a fatal failure) must not wait for itself.
            if (reg.running != std::this_thread::get_id())
                reg.finished.wait(lock, [&] { return reg.done; });
            return;
        }
        reg.closing = true;
        reg.running = std::this_thread::get_id();
        for (auto& [id, entry] : reg.entries)
            taken.push_back(std::move(entry));
        reg.entries.clear();
    }
    for (CleanupStage stage : {CleanupStage::EndChildren, CleanupStage::RemoveFiles})
        for (const Registered& entry : taken)
            if (entry.stage == stage)
                run_quietly(entry.action);
    {
        std::lock_guard lock(reg.mutex);
        reg.done = true;
    }
    reg.finished.notify_all();
}

}  // namespace platform
