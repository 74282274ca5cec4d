#include "failure/backtrace_form.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

#include "platform/process/environment.hpp"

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

// Frames a failure passes through from the check to the report: the machinery, the runner's
// report writer, and the library's call helpers, which without inlining show as bare
// "__invoke_impl<...>" (and a lambda inlined into them as a bare "operator()").
bool is_report_path(const platform::StackFrame& frame) {
    const std::string_view name = qualified_name(frame.symbol);
    return is_machinery(frame) || in_namespace(frame, "runner::") || name.starts_with("__") ||
           name.starts_with("operator()");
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
    // The check sits right below the outermost frame of the failure machinery (raise_failure
    // or a value-taking operation). Only the leading run of frames a failure passes through
    // on its way to the report is searched for it: without inlining that run also holds
    // the runner's report writer and the library's call helpers, and below the test the
    // runner may call into the machinery again. Helpers inlined into the machinery may
    // carry no namespace, so when no such frame is found only the leading run of machinery
    // goes.
    bool in_machinery = false;
    const auto report_path_end =
        std::find_if(frames.begin(), frames.end(), [&](const platform::StackFrame& frame) {
            in_machinery = in_machinery || in_namespace(frame, "failure::");
            return in_machinery && !is_report_path(frame);
        });
    const auto last_machinery =
        std::find_if(std::make_reverse_iterator(report_path_end), frames.rend(),
                     [](const auto& frame) { return in_namespace(frame, "failure::"); });
    const auto check = last_machinery != frames.rend()
                           ? last_machinery.base()
                           : std::find_if_not(frames.begin(), frames.end(), is_machinery);
    const auto runner = std::find_if(
        check, frames.end(), [](const auto& frame) { return in_namespace(frame, "runner::"); });
    auto end = runner;
    while (end != check && runner != frames.end() && is_call_glue(*std::prev(end)))
        --end;
    frames.erase(end, frames.end());
    frames.erase(frames.begin(), check);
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
