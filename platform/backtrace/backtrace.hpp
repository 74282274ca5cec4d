#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct StackFrame {
    std::uintptr_t address = 0;
    std::string symbol;  // demangled function name, empty when unknown
    std::string file;    // source file, empty when unknown
    unsigned line = 0;
};

// The calling thread's stack, innermost frame first, at most `max_frames` frames, with
// symbol names (and source positions where the debug information gives them).
std::vector<StackFrame> capture_backtrace(std::size_t max_frames);

}  // namespace platform
