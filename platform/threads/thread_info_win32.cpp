#include <windows.h>

#include "platform/threads/thread_info.hpp"

namespace platform {
namespace {

// Static initialisers run on the thread that goes on to enter main.
const DWORD main_thread_id = GetCurrentThreadId();

}  // namespace

std::uint64_t current_thread_id() {
    return GetCurrentThreadId();
}

bool is_main_thread() {
    return GetCurrentThreadId() == main_thread_id;
}

}  // namespace platform
