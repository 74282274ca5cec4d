#include "platform/exit/exit_cleanup.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

enum class Ender { Undecided, Run, Request };

struct Registered {
    CleanupStage stage;
    std::function<void()> action;
    std::string what;
};

// The registry outlives every static object that could still register or run an action.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::uint64_t, Registered> entries;
    std::uint64_t next_id = 1;
    // Set when the clean-up starts: no new creation step may begin.
    bool closing = false;
    // Creation steps in progress, on every thread.
    int steps = 0;
    // Set once the clean-up has taken the entries: later registrations run at once.
    bool collected = false;
    bool done = false;
    // Who ends the process, decided once: a request to end as it arrives, the run's own end
    // once its clean-up is done; whichever comes first.
    Ender ender = Ender::Undecided;
    // ender == Request, for ending_on_request's readers, who ask at every event of a run.
    std::atomic<bool> request_taken{false};
    // The thread running the clean-up.
    std::thread::id running;
    // What the actions the clean-up has taken and not yet finished remove or end.
    std::map<std::uint64_t, std::string> unfinished;
};

Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

// Steps in progress on this thread: the clean-up cannot wait for those.
thread_local int own_steps = 0;

void run_quietly(const std::function<void()>& action) noexcept {
    try {
        action();
    } catch (...) {
        // An action that fails leaves its resource behind; the others still run.
    }
}

}  // namespace

ExitCleanup::ExitCleanup(CleanupStage stage, std::function<void()> action, std::string what) {
    Registry& reg = registry();
    std::unique_lock lock(reg.mutex);
    if (reg.collected) {
        lock.unlock();
        run_quietly(action);
        return;
    }
    id_ = reg.next_id++;
    reg.entries.emplace(id_, Registered{stage, std::move(action), std::move(what)});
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

bool unless_exiting(const std::function<void()>& step) {
    Registry& reg = registry();
    {
        std::lock_guard lock(reg.mutex);
        if (reg.closing)
            return false;
        ++reg.steps;
    }
    ++own_steps;
    struct Finished {
        Registry& reg;
        ~Finished() {
            --own_steps;
            {
                std::lock_guard lock(reg.mutex);
                --reg.steps;
            }
            reg.changed.notify_all();
        }
    } finished{reg};
    step();
    return true;
}

namespace {

// Blocks the calling thread until the process ends by another thread's hand.
[[noreturn]] void wait_for_the_end(std::unique_lock<std::mutex>& lock) {
    for (;;)
        registry().changed.wait(lock);
}

// Once the clean-up is done: the run's own end ends the process unless a request came
// first, in which case the request's thread does.
void decide_ender(Registry& reg, std::unique_lock<std::mutex>& lock, bool for_request) {
    if (for_request)
        return;
    if (reg.ender == Ender::Request)
        wait_for_the_end(lock);
    reg.ender = Ender::Run;
}

void run_cleanups(bool for_request) noexcept {
    Registry& reg = registry();
    std::vector<std::pair<std::uint64_t, Registered>> taken;
    {
        std::unique_lock lock(reg.mutex);
        if (for_request) {
            // The run's end, or an earlier request, already ends the process.
            if (reg.ender != Ender::Undecided)
                wait_for_the_end(lock);
            reg.ender = Ender::Request;
            reg.request_taken.store(true);
        }
        if (reg.closing) {
            // An action that ends the process itself (a fatal failure) must not wait for
            // itself, nor for anyone else.
            if (reg.running == std::this_thread::get_id())
                return;
            // Another thread is cleaning up: the process must not end under it.
            reg.changed.wait(lock, [&] { return reg.done; });
            decide_ender(reg, lock, for_request);
            return;
        }
        reg.closing = true;
        reg.running = std::this_thread::get_id();
        // Resources being made now are registered before their step ends; a step of this
        // very thread (a fatal failure inside it) cannot be waited for.
        reg.changed.wait(lock, [&] { return reg.steps == own_steps; });
        reg.collected = true;
        for (auto& [id, entry] : reg.entries) {
            if (!entry.what.empty())
                reg.unfinished.emplace(id, entry.what);
            taken.emplace_back(id, std::move(entry));
        }
        reg.entries.clear();
    }
    for (CleanupStage stage : {CleanupStage::EndChildren, CleanupStage::RemoveFiles})
        for (const auto& [id, entry] : taken)
            if (entry.stage == stage) {
                run_quietly(entry.action);
                std::lock_guard lock(reg.mutex);
                reg.unfinished.erase(id);
            }
    std::unique_lock lock(reg.mutex);
    reg.done = true;
    reg.changed.notify_all();
    decide_ender(reg, lock, for_request);
}

}  // namespace

void run_exit_cleanups() noexcept {
    run_cleanups(false);
}

void run_exit_cleanups_for_request() noexcept {
    run_cleanups(true);
}

bool ending_on_request() noexcept {
    return registry().request_taken.load();
}

std::vector<std::string> unfinished_exit_cleanups() {
    Registry& reg = registry();
    // Never held for long by anyone; a caller whose process is about to end must not wait
    // for it without a bound all the same.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    std::unique_lock lock(reg.mutex, std::try_to_lock);
    while (!lock.owns_lock()) {
        if (std::chrono::steady_clock::now() > give_up)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        (void)lock.try_lock();
    }
    std::vector<std::string> left;
    for (const auto& [id, what] : reg.unfinished)
        left.push_back(what);
    for (const auto& [id, entry] : reg.entries)
        if (!entry.what.empty())
            left.push_back(entry.what);
    return left;
}

}  // namespace platform
