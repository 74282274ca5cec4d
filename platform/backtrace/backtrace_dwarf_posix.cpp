#include <mutex>

#include "platform/backtrace/backtrace.hpp"
#include "platform/backtrace/backtrace_dwarf.hpp"

namespace platform {
namespace {

// libbacktrace keeps its state (the parsed debug information) for the life of the
// process; it cannot be freed, so it is made once. It finds the executable itself.
backtrace_state* shared_state() {
    static std::once_flag created;
    static backtrace_state* state = nullptr;
    std::call_once(created, [] {
        state = backtrace_create_state(nullptr, /*threaded=*/1, detail::ignore_backtrace_error,
                                       nullptr);
    });
    return state;
}

}  // namespace

std::vector<StackFrame> capture_backtrace(std::size_t max_frames) {
    std::vector<StackFrame> frames;
    backtrace_state* state = shared_state();
    if (state == nullptr || max_frames == 0)
        return frames;
    detail::FrameSink sink{state, &frames, max_frames};
    backtrace_full(state, /*skip=*/0, detail::append_named_frame, detail::ignore_backtrace_error,
                   &sink);
    return frames;
}

}  // namespace platform
