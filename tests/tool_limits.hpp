#pragma once
// The bounds every run of the tool is held to, and the failure texts for a run cut short.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/child/run_child.hpp"

namespace suite {

// Bytes kept of each output stream. A real answer is a few KiB and the stand-in's floods
// are 3 MiB; a tool that prints without end reaches this within a second or so, long before
// it could exhaust the memory of a CI machine.
inline constexpr std::size_t TOOL_OUTPUT_LIMIT = std::size_t{64} << 20;

// Seconds a run of the tool may take, unless PRIMER_TOOL_TIMEOUT says otherwise.
inline constexpr std::uint64_t DEFAULT_TOOL_TIMEOUT_SECONDS = 120;
inline constexpr const char* TOOL_TIMEOUT_VARIABLE = "PRIMER_TOOL_TIMEOUT";

// A test driver's deadline for the whole process, in seconds (Bazel's). Without
// PRIMER_TOOL_TIMEOUT each run of the tool gets an equal share of it, after a margin for
// the rest of the run and its report: the tests take turns, so runs that all hang still end
// in time for every failure to be reported, with its details.
inline constexpr const char* ENGINE_DEADLINE_VARIABLE = "TEST_TIMEOUT";
// The most runs of the tool one process makes: seven tests, one of which
// (second_invocation_does_not_re_prompt) runs it twice.
inline constexpr std::uint64_t TOOL_RUNS_AT_MOST = 8;

// Bytes of a stream a failure message shows when the run was cut short.
inline constexpr std::size_t SHOWN_OUTPUT_BYTES = 4096;

// Bytes of a stream, or of a text read from it, that a failure message shows when the tool
// answered: a real answer (a few KiB) whole, and a flood only in part, so that one failure
// stays well under 1 MiB in every report format (each byte of a stream of control
// characters takes six in the JSON report).
inline constexpr std::size_t SHOWN_ANSWER_BYTES = 16384;

// The time limit of each run of the tool: PRIMER_TOOL_TIMEOUT's whole seconds (0 for
// none), else a share of TEST_TIMEOUT, else the default.
struct ToolTimeout {
    std::uint64_t seconds = DEFAULT_TOOL_TIMEOUT_SECONDS;  // 0: no limit
    // Set when the limit is a share of the engine's deadline instead.
    std::optional<std::chrono::milliseconds> engine_share;
    std::uint64_t engine_deadline_seconds = 0;
    std::optional<std::string> rejection;  // set for a value that is no number

    bool ok() const { return !rejection; }
    std::optional<std::chrono::milliseconds> limit() const;
    // The limit and where it comes from, for messages: "1 s (PRIMER_TOOL_TIMEOUT)".
    std::string described() const;
};
ToolTimeout tool_timeout();

// Each run's share of an engine deadline of `seconds`: what is left after a margin of a
// tenth (at least a second, at most half) shared by TOOL_RUNS_AT_MOST, and never more than
// the default limit.
std::chrono::milliseconds engine_deadline_share(std::uint64_t seconds);

// The start of a stream as text, and how much more there was when it is longer than shown:
// at most `limit` bytes, cut before the character that would pass it, then
// "[... N more bytes]" counting what was cut off and the `dropped` bytes never kept.
std::string shown_output(std::string_view bytes, std::uint64_t dropped = 0,
                         std::size_t limit = SHOWN_OUTPUT_BYTES);

// What a failure message shows of the output of a run the tool ended itself.
std::string shown_answer(std::string_view bytes);

// Why the run of a child whose ending is not Exited was cut short, with what it printed.
std::string cut_short_message(const platform::ChildOutput& child, const ToolTimeout& timeout);

}  // namespace suite
