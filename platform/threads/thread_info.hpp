#pragma once
#include <cstdint>

namespace platform {

// The operating system's id of the calling thread (gettid, GetCurrentThreadId).
std::uint64_t current_thread_id();
// True on the thread that entered main.
bool is_main_thread();

}  // namespace platform
