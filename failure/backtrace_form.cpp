#include "failure/backtrace_form.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

#include "platform/environment.hpp"

namespace failure {
namespace {

enum : int { NOT_COMPUTED = 0 };

std::atomic<int> stored_mode{NOT_COMPUTED};

int encode(BacktraceMode mode) {
    return static_cast<int>(mode) + 1;
}
BacktraceMode decode(int stored) {
    return static_cast<BacktraceMode>(stored - 1);
}

// The qualified name of a frame's function, without a leading return type (templates
// carry one in their demangled form).
std::string_view qualified_name(std::string_view symbol) {
    int depth = 0;
    for (std::size_t i = 0; i < symbol.size(); ++i) {
        const char c = symbol[i];
        if (c == '<' || c == '(')
            ++depth;
        if (c == '>' || c == ')')
            --depth;
        if (c == ' ' && depth == 0)
            return symbol.substr(i + 1);
        if (c == '(' && depth == 1)
            break;
    }
    return symbol;
}

bool in_namespace(const platform::StackFrame& frame, std::string_view prefix) {
    return qualified_name(frame.symbol).starts_with(prefix);
}

// Frames between the check and the test: the failure machinery and what it calls.
bool is_machinery(const platform::StackFrame& frame) {
    return frame.symbol.empty() || in_namespace(frame, "failure::") ||
           in_namespace(frame, "platform::") || in_namespace(frame, "std::");
}

// Frames between the test function and the runner that called it.
bool is_call_glue(const platform::StackFrame& frame) {
    return frame.symbol.empty() || in_namespace(frame, "std::");
}

}  // namespace

BacktraceMode backtrace_mode_from(const std::optional<std::string>& value) {
    if (!value.has_value() || *value == "0")
        return BacktraceMode::Off;
    if (*value == "full")
        return BacktraceMode::Full;
    return BacktraceMode::Short;
}

BacktraceMode backtrace_mode() {
    const int stored = stored_mode.load(std::memory_order_acquire);
    if (stored != NOT_COMPUTED)
        return decode(stored);
    int expected = NOT_COMPUTED;
    const int computed = encode(backtrace_mode_from(platform::env_var("TEST_BACKTRACE")));
    if (stored_mode.compare_exchange_strong(expected, computed, std::memory_order_acq_rel))
        return decode(computed);
    return decode(expected);  // another thread stored its reading first
}

std::vector<platform::StackFrame> trim_short_backtrace(std::vector<platform::StackFrame> frames) {
    const auto runner = std::find_if(frames.begin(), frames.end(), [](const auto& frame) {
        return in_namespace(frame, "runner::");
    });
    // The check sits right below the outermost frame of the failure machinery (raise_failure
    // or a value-taking operation). Helpers inlined into the machinery may carry no
    // namespace, so when no such frame is found only the leading run of machinery goes.
    const auto last_machinery =
        std::find_if(std::make_reverse_iterator(runner), frames.rend(),
                     [](const auto& frame) { return in_namespace(frame, "failure::"); });
    auto end = runner;
    while (end != frames.begin() && runner != frames.end() && is_call_glue(*std::prev(end)))
        --end;
    frames.erase(end, frames.end());
    const auto first_kept = last_machinery != frames.rend() && last_machinery.base() <= frames.end()
                                ? last_machinery.base()
                                : std::find_if_not(frames.begin(), frames.end(), is_machinery);
    frames.erase(frames.begin(), first_kept);
    return frames;
}

std::string format_backtrace(const std::vector<platform::StackFrame>& frames, BacktraceMode mode) {
    std::string out = "stack backtrace:\n";
    std::size_t index = 0;
    for (const platform::StackFrame& frame : frames) {
        if (frame.symbol.empty())
            out += fmt::format("{:>4}: {:#x} - <unknown>\n", index, frame.address);
        else
            out += fmt::format("{:>4}: {}\n", index, frame.symbol);
        if (!frame.file.empty())
            out += fmt::format("             at {}:{}\n", frame.file, frame.line);
        ++index;
    }
    if (mode == BacktraceMode::Short)
        out +=
            "note: Some details are omitted, run with `TEST_BACKTRACE=full` for a verbose "
            "backtrace.\n";
    return out;
}

}  // namespace failure
