#include "platform/backtrace/backtrace_dwarf.hpp"

#include <string>

#include "platform/backtrace/backtrace_names.hpp"

namespace platform::detail {
namespace {

// The symbol table's name of the function containing `pc`, readable.
std::string symbol_table_name(backtrace_state* state, std::uintptr_t pc) {
    std::string name;
    backtrace_syminfo(
        state, pc,
        [](void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
            if (symbol != nullptr)
                *static_cast<std::string*>(data) = readable_function_name(symbol);
        },
        ignore_backtrace_error, &name);
    return name;
}

// Debug information names some functions (internal ones, for instance) without their
// namespaces; the symbol table has the qualified name of the function that was not
// inlined, so it is taken when it names the same function.
std::string qualified_function_name(backtrace_state* state, std::uintptr_t pc, std::string name) {
    if (name.find("::") != std::string::npos || pc == 0)
        return name;
    std::string from_symbols = symbol_table_name(state, pc);
    if (name.empty() || from_symbols == name || from_symbols.ends_with("::" + name))
        return from_symbols.empty() ? name : from_symbols;
    return name;
}

}  // namespace

int append_named_frame(void* sink, std::uintptr_t pc, const char* file, int line,
                       const char* function) {
    auto& into = *static_cast<FrameSink*>(sink);
    StackFrame frame;
    frame.address = pc + into.address_offset;
    frame.symbol = qualified_function_name(
        into.state, pc, function != nullptr ? readable_function_name(function) : "");
    if (file != nullptr)
        frame.file = file;
    frame.line = line > 0 ? static_cast<unsigned>(line) : 0;
    into.frames->push_back(std::move(frame));
    return into.frames->size() >= into.max_frames ? 1 : 0;
}

void ignore_backtrace_error(void*, const char*, int) {}

}  // namespace platform::detail
