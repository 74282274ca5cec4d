#pragma once
// The validated run configuration built from the command line and the environment.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runner/test_descriptor.hpp"

namespace runner {

enum class IgnoredMode { Normal, Include, Only };
enum class ReportFormat { Pretty, Terse, Json, Junit };
enum class ColorMode { Auto, Always, Never };

struct TimeThreshold {
    std::chrono::nanoseconds warn;
    std::chrono::nanoseconds critical;
};

struct TimeOptions {
    bool error_on_excess = false;
    TimeThreshold unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    TimeThreshold integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThreshold doc{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
};

// One part of a run split across processes: the tests whose position among the selected
// ones, counted from 0 in table order, leaves `index` when divided by `total`.
struct ShardSpec {
    std::uint64_t index = 0;
    std::uint64_t total = 1;
};

struct RunSettings {
    bool list = false;
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip;
    IgnoredMode ignored_mode = IgnoredMode::Normal;
    bool exclude_should_panic = false;
    bool run_benchmarks = false;
    bool run_tests = true;
    ReportFormat format = ReportFormat::Pretty;
    ColorMode color = ColorMode::Auto;
    bool no_capture = false;
    bool show_output = false;
    std::optional<std::size_t> test_threads;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    std::optional<TimeOptions> time_options;
    bool fail_fast = false;
    // Accepted and kept for the command line's sake; it changes nothing, since every test
    // already runs inside the runner's process and no build stops the process on a failure.
    bool force_run_in_process = false;
    std::optional<std::string> logfile;
    // Set from a test driver's environment (runner/protocol), never by parse_settings.
    std::optional<ShardSpec> shard;
    std::optional<std::string> junit_file;  // the JUnit report written here as well
};

// Whether this build accepts the unlock option without ALLOW_UNSTABLE_OPTIONS.
inline constexpr bool UNSTABLE_FEATURES_ALLOWED = false;

struct Parsed {
    RunSettings settings;
};
struct HelpShown {};
struct Rejected {
    std::string text;  // without the "error: " prefix
};
using ParseOutcome = std::variant<Parsed, HelpShown, Rejected>;

// Parses the whole argument list (program name first). Writes only the help text and the
// --logfile deprecation warning. Fatal environment values raise a failure on the calling
// thread.
ParseOutcome parse_settings(const std::vector<std::string>& arguments);

// Colour wanted for this run. Auto colours only when output is captured (no --no-capture,
// TEST_NOCAPTURE unset or "0"), standard output is a terminal and NO_COLOR is unset or
// empty: a test printing straight to the terminal would interleave with the colour codes.
// Always colours regardless; Never does not.
bool color_enabled(const RunSettings& settings);
// The warning and critical times for a test of the given kind (--report-time colours,
// --ensure-time verdicts).
TimeThreshold time_threshold_for(TestKind kind, const TimeOptions& options);
// Threads a run uses; reads TEST_THREADS when --test-threads is absent (fatal when bad).
std::size_t effective_threads(const RunSettings& settings);

}  // namespace runner
