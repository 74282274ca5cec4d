#include "platform/process/environment_lock.hpp"

namespace platform {

std::mutex& environment_lock() {
    // Built on first use, so the lock works from static initialisers too; never destroyed,
    // so threads still running at exit can use it.
    static auto* lock = new std::mutex;
    return *lock;
}

}  // namespace platform
