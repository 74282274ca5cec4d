#include "tests/tool_limits.hpp"

#include <fmt/format.h>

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
    if (text::is_utf8_continuation(static_cast<unsigned char>(bytes[start])))
        return size;
    std::size_t cut = start;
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
    if (child.stderr_dropped > 0)
        names += names.empty() ? "standard error" : " and standard error";
    return names;
}

}  // namespace

std::optional<std::chrono::milliseconds> ToolTimeout::limit() const {
    if (seconds == 0)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

ToolTimeout tool_timeout() {
    ToolTimeout timeout;
    const std::optional<std::string> text = platform::env_var(TOOL_TIMEOUT_VARIABLE);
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
            if (child.exited_before_limit) {
                return fmt::format(
                    "zorbel hook-check exited, but a process it started still held its output "
                    "open after {} s ({}); every process it started was ended; {}",
                    timeout.seconds, TOOL_TIMEOUT_VARIABLE, both_streams(child));
            }
            return fmt::format(
                "zorbel hook-check did not finish within {} s ({}); it and every process it "
                "started were ended; {}",
                timeout.seconds, TOOL_TIMEOUT_VARIABLE, both_streams(child));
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
    return "zorbel hook-check ended normally";
}

}  // namespace suite
