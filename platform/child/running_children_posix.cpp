#include "platform/child/running_children_posix.hpp"

#include <signal.h>

#include <array>
#include <atomic>

namespace platform::detail {
namespace {

// Far more than the tests that can run at once; lock-free atomics, so a handler may read
// them whatever the interrupted thread was doing.
constexpr int SLOTS = 1024;
std::array<std::atomic<pid_t>, SLOTS> running{};
static_assert(std::atomic<pid_t>::is_always_lock_free);

}  // namespace

int note_running_child(pid_t pid) {
    for (int slot = 0; slot < SLOTS; ++slot) {
        pid_t free = 0;
        if (running[static_cast<std::size_t>(slot)].compare_exchange_strong(free, pid))
            return slot;
    }
    return -1;
}

void forget_running_child(int slot) {
    if (slot >= 0)
        running[static_cast<std::size_t>(slot)].store(0);
}

void kill_running_children() noexcept {
    for (const std::atomic<pid_t>& noted : running) {
        const pid_t pid = noted.load();
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);  // also when it has moved to another group
        }
    }
}

}  // namespace platform::detail
