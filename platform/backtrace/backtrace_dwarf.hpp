#pragma once
// Naming stack frames from the executable's DWARF debug information through libbacktrace,
// shared by both platforms (each finds its frames and its executable in its own way).

#include <backtrace.h>

#include <cstdint>
#include <vector>

#include "platform/backtrace/backtrace.hpp"

namespace platform::detail {

// Where the named frames of one capture go.
struct FrameSink {
    backtrace_state* state;
    std::vector<StackFrame>* frames;
    std::size_t max_frames;
    // Added to the addresses libbacktrace reports to give the ones the process runs at;
    // they differ when the image was loaded away from the base its debug information has.
    std::uintptr_t address_offset = 0;
};

// A backtrace_full_callback for a FrameSink: appends one frame (one per inlined call at an
// address) and stops the walk once the sink holds max_frames.
int append_named_frame(void* sink, std::uintptr_t pc, const char* file, int line,
                       const char* function);

// A backtrace_error_callback that ignores the error: a frame without debug information
// stays unnamed, and a backtrace never fails the report it is part of.
void ignore_backtrace_error(void* data, const char* message, int error_number);

}  // namespace platform::detail
