#pragma once
// The number forms the text reports and the log file print: test times, run times and
// benchmark summaries.

#include <chrono>
#include <string>

#include "runner/events.hpp"

namespace runner {

// Seconds with three decimals and "s": 0.001s, 12.346s.
std::string test_time_form(std::chrono::nanoseconds time);
// Seconds with two decimals and "s": 93.70s.
std::string run_time_form(std::chrono::nanoseconds time);
// Two decimals with a comma between groups of thousands: 1,234,567.89.
std::string thousands_form(double value);
// "{median:>14} ns/iter (+/- {spread})" and " = {} MB/s" when the throughput was measured.
std::string bench_summary_form(const BenchSummary& summary);

}  // namespace runner
