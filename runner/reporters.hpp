#pragma once
// The four report styles behind the Reporter interface.

#include <cstddef>
#include <memory>
#include <optional>

#include "runner/console_out.hpp"
#include "runner/events.hpp"
#include "runner/settings.hpp"

namespace runner {

struct TextReportOptions {
    bool color_enabled = false;
    bool multithreaded = false;
    std::size_t name_width = 0;  // benchmark names are padded to this width
    std::optional<TimeOptions> time_options;
    // Entries with a benchmark function run as benchmarks (otherwise they run once as tests).
    bool run_benchmarks = false;
};

// One line per test.
std::unique_ptr<Reporter> make_pretty_reporter(std::unique_ptr<ConsoleOut> out,
                                               const TextReportOptions& options);
// One character per test.
std::unique_ptr<Reporter> make_terse_reporter(std::unique_ptr<ConsoleOut> out,
                                              const TextReportOptions& options);
// One JSON object per line.
std::unique_ptr<Reporter> make_json_reporter(std::unique_ptr<ConsoleOut> out);
// One JUnit XML document.
std::unique_ptr<Reporter> make_junit_reporter(std::unique_ptr<ConsoleOut> out);

}  // namespace runner
