#pragma once
// Pieces the pretty and the terse report have in common.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/options/settings.hpp"
#include "runner/report/reporters.hpp"
#include "runner/terminal/report_output.hpp"

namespace runner {

// An entry runs as a benchmark only when benchmarks were asked for; otherwise its body runs
// once as an ordinary test.
bool runs_as_benchmark(const TestDescriptor& test, bool run_benchmarks);

// Writes text and flushes it, so each piece reaches the terminal while tests still run.
IoResult<void> write_flushed(ReportOutput& out, std::string_view text);

// "\nrunning {} test(s)[ (shuffle seed: {})]\n"
std::string run_header(std::size_t test_count, std::optional<std::uint64_t> seed);

// "test {name}[ - {mode}] ... ", the name padded to `name_width` for benchmarks.
std::string line_head(const TestDescriptor& test, bool as_benchmark, std::size_t name_width);
// The same, appended to `line`.
void append_line_head(std::string& line, const TestDescriptor& test, bool as_benchmark,
                      std::size_t name_width);

// "{name}: {entry_word}\n"
std::string listing_line(const TestDescriptor& test, std::string_view entry_word);

// "test {} has been running for over 60 seconds\n"
std::string running_long_line(const TestDescriptor& test);

// The captured output blocks of `entries` (control characters shown escaped, as
// append_console_text writes them) and their sorted names under `heading`. With a `frame`,
// each block stands between its lines; `failed`: the entries are failed tests.
IoResult<void> write_results_section(ReportOutput& out, std::string_view heading,
                                     const std::vector<TallyEntry>& entries,
                                     OutputBlockFrame* frame = nullptr, bool failed = false);

// "\ntest result: ok|FAILED. {} passed; ...[; finished in {}]\n\n"
IoResult<void> write_result_line(ReportOutput& out, const RunTally& tally, bool color_enabled);

}  // namespace runner
