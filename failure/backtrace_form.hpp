#pragma once
// The backtrace part of a failure report.

#include <optional>
#include <string>
#include <vector>

#include "platform/backtrace/backtrace.hpp"

namespace failure {

enum class BacktraceMode { Off, Short, Full };

// TEST_BACKTRACE as read by the first report that needed it: unset or "0" is Off, "full"
// is Full, anything else Short.
BacktraceMode backtrace_mode();
BacktraceMode backtrace_mode_from(const std::optional<std::string>& value);

// Frames examined for a short backtrace.
inline constexpr std::size_t SHORT_BACKTRACE_FRAMES = 101;

// The frames a short backtrace shows: without the failure machinery above the check and
// without the runner below the test function.
std::vector<platform::StackFrame> trim_short_backtrace(std::vector<platform::StackFrame> frames);

// "stack backtrace:\n" and one entry per frame (and the closing note in Short mode).
std::string format_backtrace(const std::vector<platform::StackFrame>& frames, BacktraceMode mode);

}  // namespace failure
