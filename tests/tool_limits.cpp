/*
 * Decides how long one run of `zorbel hook-check` may take and words the message for a run that
 * was cut short. tool_timeout turns two environment variables into a ToolTimeout; run_hook_check
 * looks at its rejection first, then gives limit() to the child command. After a cut-short run the
 * same object goes to cut_short_message, so the message names the limit that really applied. Tool
 * output quoted in messages passes through shown_output, which shortens it between characters.
 * Nothing is cached: each call of tool_timeout reads the environment again.
 */
#include "tests/tool_limits.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "platform/process/environment.hpp"
#include "runner/options/number_rule.hpp"
#include "text/utf8.hpp"

namespace suite {
namespace {

// Large enough for any wish, small enough that the deadline cannot overflow.
constexpr std::uint64_t MAX_TIMEOUT_SECONDS = UINT32_MAX;

// Where to cut a text after at most `size` bytes without splitting a character as lossy
// decoding reads it (a well-formed sequence, or an ill-formed part shown as one U+FFFD).
std::size_t cut_before_sequence(std::string_view bytes, std::size_t size) {
    if (size >= bytes.size())
        return bytes.size();
    // A byte that continues no sequence always starts a character, and a character is at
    // most four bytes long: so one starts at most three bytes back, or right at `size`.
    std::size_t start = size;
    while (start > 0 && size - start < 3 &&
           text::is_utf8_continuation(static_cast<unsigned char>(bytes[start])))
        --start;
    // Still a continuation byte after the search, so no character that began earlier can reach
    // across `size`, and cutting there splits nothing.
    if (text::is_utf8_continuation(static_cast<unsigned char>(bytes[start])))
        return size;
    std::size_t cut = start;
    // Walks whole characters, since a lead byte may own fewer bytes than follow it. For 61 C3 A9
    // and size 2 the walk starts at C3, would end at 3, and cuts at 1. For C3 A9 A9 and size 2 it
    // reaches 2, as the last byte is a character of its own.
    while (cut < size) {
        const std::size_t next = cut + text::lossy_character_length(bytes, cut);
        if (next > size)
            break;
        cut = next;
    }
    return cut;
}

std::string both_streams(const platform::ChildOutput& child) {
    return fmt::format("stdout={} stderr={}",
                       shown_output(child.stdout_bytes, child.stdout_dropped),
                       shown_output(child.stderr_bytes, child.stderr_dropped));
}

std::string over_limit_stream(const platform::ChildOutput& child) {
    std::string names;
    if (child.stdout_dropped > 0)
        names = "standard output";
    // With both streams over the limit the result is "standard output and standard error"; with
    // neither it is empty.
    if (child.stderr_dropped > 0)
        names += names.empty() ? "standard error" : " and standard error";
    return names;
}

}  // namespace

std::optional<std::chrono::milliseconds> ToolTimeout::limit() const {
    // The share takes precedence over `seconds`, here and in described(), so limit and message
    // agree.
    if (engine_share)
        return engine_share;
    // Zero means no limit, not a limit of no time.
    if (seconds == 0)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

std::string ToolTimeout::described() const {
    if (!engine_share)
        return fmt::format("{} s ({})", seconds, TOOL_TIMEOUT_VARIABLE);
    // Milliseconds as seconds, without trailing zeros: 625 ms is "0.625 s", 6750 ms "6.75 s".
    const auto millis = static_cast<std::uint64_t>(engine_share->count());
    // Padding to three digits keeps the leading zeros: 50 ms gives "050", then "05", and so "0.05
    // s". For 3000 ms all the zeros go, and the point with them.
    std::string fraction = fmt::format("{:03}", millis % 1000);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return fmt::format("{}{}{} s (a share of {}={}, {} unset)", millis / 1000,
                       fraction.empty() ? "" : ".", fraction, ENGINE_DEADLINE_VARIABLE,
                       engine_deadline_seconds, TOOL_TIMEOUT_VARIABLE);
}

// Divides the engine's deadline among the tool runs after setting a margin aside. `seconds` must
// be small enough to multiply by 1000; tool_timeout ensures that by parsing with
// MAX_TIMEOUT_SECONDS.
std::chrono::milliseconds engine_deadline_share(std::uint64_t seconds) {
    const std::uint64_t deadline = seconds * 1000;
    // A tenth of the deadline, but at least one second, or half the deadline if that is less: 60 s
    // keeps back 6 s, 5 s keeps back 1 s, and 1 s keeps back 0.5 s.
    const std::uint64_t margin =
        std::max(deadline / 10, std::min<std::uint64_t>(1000, deadline / 2));
    // Integer division can give zero, which the clamp below raises to 1 ms. Its upper bound keeps
    // a long deadline from allowing more than the default limit.
    const std::uint64_t share = (deadline - margin) / TOOL_RUNS_AT_MOST;
    return std::chrono::milliseconds(
        std::clamp<std::uint64_t>(share, 1, DEFAULT_TOOL_TIMEOUT_SECONDS * 1000));
}

ToolTimeout tool_timeout() {
    ToolTimeout timeout;
    const std::optional<std::string> text = platform::env_var(TOOL_TIMEOUT_VARIABLE);
    const std::optional<std::string> deadline = platform::env_var(ENGINE_DEADLINE_VARIABLE);
    // An explicit limit wins; an empty deadline is none, as for every test driver variable.
    if (!text && deadline && !deadline->empty()) {
        const runner::NumberResult parsed = runner::parse_number(*deadline, MAX_TIMEOUT_SECONDS);
        if (const auto* seconds = std::get_if<std::uint64_t>(&parsed)) {
            // A deadline of zero sets neither a share nor a rejection, so the limit stays as
            // ToolTimeout starts out.
            if (*seconds > 0) {
                timeout.engine_share = engine_deadline_share(*seconds);
                timeout.engine_deadline_seconds = *seconds;
            }
        } else {
            timeout.rejection = fmt::format("{} is `{}`, should be a whole number of seconds: {}",
                                            ENGINE_DEADLINE_VARIABLE, *deadline,
                                            std::get<runner::NumberError>(parsed).text);
        }
        return timeout;
    }
    if (!text)
        return timeout;
    const runner::NumberResult parsed = runner::parse_number(*text, MAX_TIMEOUT_SECONDS);
    if (const auto* seconds = std::get_if<std::uint64_t>(&parsed)) {
        timeout.seconds = *seconds;
    } else {
        timeout.rejection =
            fmt::format("{} is `{}`, should be a whole number of seconds (0 for no limit): {}",
                        TOOL_TIMEOUT_VARIABLE, *text, std::get<runner::NumberError>(parsed).text);
    }
    return timeout;
}

std::string shown_output(std::string_view bytes, std::uint64_t dropped, std::size_t limit) {
    const std::size_t cut = cut_before_sequence(bytes, limit);
    std::string shown = text::decode_utf8_lossy(bytes.substr(0, cut));
    // Counts raw bytes, both those cut here and those never stored: 10 ASCII bytes with a limit of
    // 4 and 5 dropped show four characters and "[... 11 more bytes]".
    const std::uint64_t more = (bytes.size() - cut) + dropped;
    if (more > 0)
        shown += fmt::format("[... {} more bytes]", more);
    return shown;
}

std::string shown_answer(std::string_view bytes) {
    return shown_output(bytes, 0, SHOWN_ANSWER_BYTES);
}

std::string cut_short_message(const platform::ChildOutput& child, const ToolTimeout& timeout) {
    switch (child.ending) {
        case platform::ChildEnding::TimeLimit:
            // The tool itself was done here, so the message points to a leftover process that held
            // the output open, not to a slow tool.
            if (child.exited_before_limit) {
                return fmt::format(
                    "zorbel hook-check exited, but a process it started still held its output "
                    "open after {}; every process it started was ended; {}",
                    timeout.described(), both_streams(child));
            }
            return fmt::format(
                "zorbel hook-check did not finish within {}; it and every process it started "
                "were ended; {}",
                timeout.described(), both_streams(child));
        case platform::ChildEnding::OutputLimit:
            return fmt::format(
                "zorbel hook-check printed more than {} MiB on {}; it and every process it "
                "started were ended; {}",
                TOOL_OUTPUT_LIMIT >> 20, over_limit_stream(child), both_streams(child));
        case platform::ChildEnding::OutOfMemory:
            return fmt::format(
                "zorbel hook-check printed more than this process could store (out of memory); "
                "it and every process it started were ended; {}",
                both_streams(child));
        case platform::ChildEnding::Exited:
            break;
    }
    // Reached for an ordinary exit, for which run_hook_check does not call this function; it gives
    // every path a return value.
    return "zorbel hook-check ended normally";
}

}  // namespace suite
