#include <sys/syscall.h>
#include <unistd.h>

#include "platform/threads/thread_info.hpp"

namespace platform {

std::uint64_t current_thread_id() {
    return static_cast<std::uint64_t>(::syscall(SYS_gettid));
}

// On Linux the main thread's id is the process id.
bool is_main_thread() {
    return current_thread_id() == static_cast<std::uint64_t>(::getpid());
}

}  // namespace platform
