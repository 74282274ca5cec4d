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
        state = backtrace_create_state(
            nullptr, /*threaded=*/1, [](void*, const char*, int) {}, nullptr);
    });
    return state;
}

struct Collector {
    std::vector<StackFrame>* frames;
    std::size_t max_frames;
};

// The symbol table's name of the function containing `pc`, readable.
std::string symbol_table_name(std::uintptr_t pc) {
    std::string name;
    backtrace_syminfo(
        shared_state(), pc,
        [](void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
            if (symbol != nullptr)
                *static_cast<std::string*>(data) = readable_function_name(symbol);
        },
        [](void*, const char*, int) {}, &name);
    return name;
}

// Debug information names some functions (internal ones, for instance) without their
// namespaces; the symbol table has the qualified name of the function that was not
// inlined, so it is taken when it names the same function.
std::string qualified_function_name(std::uintptr_t pc, std::string name) {
    if (name.find("::") != std::string::npos || pc == 0)
        return name;
    std::string from_symbols = symbol_table_name(pc);
    if (name.empty() || from_symbols == name || from_symbols.ends_with("::" + name))
        return from_symbols.empty() ? name : from_symbols;
    return name;
}

int on_frame(void* data, std::uintptr_t pc, const char* file, int line, const char* function) {
    auto& collector = *static_cast<Collector*>(data);
    StackFrame frame;
    frame.address = pc;
    frame.symbol =
        qualified_function_name(pc, function != nullptr ? readable_function_name(function) : "");
    if (file != nullptr)
        frame.file = file;
    frame.line = line > 0 ? static_cast<unsigned>(line) : 0;
    collector.frames->push_back(std::move(frame));
    return collector.frames->size() >= collector.max_frames ? 1 : 0;
}

}  // namespace

std::vector<StackFrame> capture_backtrace(std::size_t max_frames) {
    std::vector<StackFrame> frames;
    backtrace_state* state = shared_state();
    if (state == nullptr || max_frames == 0)
        return frames;
    Collector collector{&frames, max_frames};
    backtrace_full(
        state, /*skip=*/0, on_frame, [](void*, const char*, int) {}, &collector);
    return frames;
}

}  // namespace platform
