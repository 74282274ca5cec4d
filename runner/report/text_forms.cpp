/*
 * Turns durations and benchmark figures into the text that reports and the log print. Both time
 * forms share seconds_of and differ only in their decimals. bench_summary_form passes the median
 * and the spread, which is max minus min, through thousands_form.
 */
#include "runner/report/text_forms.hpp"

#include <fmt/format.h>

#include <cmath>

namespace runner {
namespace {

double seconds_of(std::chrono::nanoseconds time) {
    // The cast cuts towards zero and leaves the fraction in nanos: 12.3456 s becomes 12 plus
    // 345600000 / 1e9.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(time);
    const auto nanos = time - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

}  // namespace

std::string test_time_form(std::chrono::nanoseconds time) {
    return fmt::format("{:.3f}s", seconds_of(time));
}

std::string run_time_form(std::chrono::nanoseconds time) {
    return fmt::format("{:.2f}s", seconds_of(time));
}

std::string thousands_form(double value) {
    // Rounding to two decimals first keeps a carry (999.996 -> 1000.00) inside the
    // grouping instead of producing a four-digit units group.
    const std::string plain = fmt::format("{:.2f}", value);
    // Infinity and NaN print without a decimal point, so digits_end would be npos and the loop
    // would run past the end of the text.
    if (!std::isfinite(value))
        return plain;
    const std::size_t digits_begin = plain.front() == '-' ? 1 : 0;
    const std::size_t digits_end = plain.find('.');
    std::string grouped = plain.substr(0, digits_begin);
    for (std::size_t i = digits_begin; i < digits_end; ++i) {
        // A comma goes in wherever a multiple of three digits remains. For "1234567.89" digits_end
        // is 7, so commas precede i = 1 and i = 4, giving 1,234,567.89. The first test keeps
        // "123456.00" from starting with a comma.
        if (i > digits_begin && (digits_end - i) % 3 == 0)
            grouped += ',';
        grouped += plain[i];
    }
    grouped += plain.substr(digits_end);
    return grouped;
}

std::string bench_summary_form(const BenchSummary& summary) {
    std::string text = fmt::format("{:>14} ns/iter (+/- {})", thousands_form(summary.median),
                                   thousands_form(summary.max - summary.min));
    if (summary.mb_per_second != 0)
        text += fmt::format(" = {} MB/s", summary.mb_per_second);
    return text;
}

}  // namespace runner
