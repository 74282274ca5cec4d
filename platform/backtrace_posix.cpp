#include <backtrace.h>

#include <mutex>

#include "platform/backtrace.hpp"
#include "platform/backtrace_names.hpp"

namespace platform {
namespace {

// libbacktrace keeps its state (the parsed debug information) for the life of the
// process; it cannot be freed, so it is made once.
backtrace_state* shared_state() {
    static std::once_flag created;
    static backtrace_state* state = nullptr;
    std::call_once(created, [] {
        state = backtrace_create_state(nullptr, /*threaded=*/1, [](void*, const char*, int) {}, nullptr);
    });
    return state;
}

struct Collector {
    std::vector<StackFrame>* frames;
    std::size_t max_frames;
};

// Fills in the name from the symbol table when the debug information has none.
void add_symbol_name(StackFrame& frame) {
    backtrace_syminfo(
        shared_state(), frame.address,
        [](void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
            if (symbol != nullptr) static_cast<StackFrame*>(data)->symbol = readable_function_name(symbol);
        },
        [](void*, const char*, int) {}, &frame);
}

int on_frame(void* data, std::uintptr_t pc, const char* file, int line, const char* function) {
    auto& collector = *static_cast<Collector*>(data);
    StackFrame frame;
    frame.address = pc;
    if (function != nullptr) frame.symbol = readable_function_name(function);
    if (file != nullptr) frame.file = file;
    frame.line = line > 0 ? static_cast<unsigned>(line) : 0;
    if (frame.symbol.empty() && pc != 0) add_symbol_name(frame);
    collector.frames->push_back(std::move(frame));
    return collector.frames->size() >= collector.max_frames ? 1 : 0;
}

}  // namespace

std::vector<StackFrame> capture_backtrace(std::size_t max_frames) {
    std::vector<StackFrame> frames;
    backtrace_state* state = shared_state();
    if (state == nullptr || max_frames == 0) return frames;
    Collector collector{&frames, max_frames};
    backtrace_full(state, /*skip=*/0, on_frame, [](void*, const char*, int) {}, &collector);
    return frames;
}

}  // namespace platform
