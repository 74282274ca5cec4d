// The number forms of the text reports.

#include <gtest/gtest.h>

#include "runner/report/text_forms.hpp"

namespace {

using namespace std::chrono_literals;

TEST(TextForms, TestTimeHasThreeDecimals) {
    // Times are rounded, not cut: 12.3456 s gives 12.346, and 999999999 ns carries all the way to
    // 1.000. Minutes and hours are not split off.
    const std::vector<std::pair<std::chrono::nanoseconds, std::string>> cases = {
        {0ns, "0.000s"},  {1200us, "0.001s"}, {12345600us, "12.346s"},      {999999999ns, "1.000s"},
        {60s, "60.000s"}, {1ns, "0.000s"},    {3600s + 500ms, "3600.500s"},
    };
    for (const auto& [time, text] : cases)
        EXPECT_EQ(runner::test_time_form(time), text) << text;
}

TEST(TextForms, RunTimeHasTwoDecimals) {
    // 5 ms lies halfway between two printed values and is expected to go up.
    const std::vector<std::pair<std::chrono::nanoseconds, std::string>> cases = {
        {0ns, "0.00s"}, {93700ms, "93.70s"}, {2310ms, "2.31s"}, {4999ms, "5.00s"}, {5ms, "0.01s"},
    };
    for (const auto& [time, text] : cases)
        EXPECT_EQ(runner::run_time_form(time), text) << text;
}

TEST(TextForms, ThousandsGroupingKeepsTwoDecimals) {
    // Zeros inside a group must be kept: 1005.5 gives "1,005.50", not "1,5.50".
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0.00"},
        {12.5, "12.50"},
        {999.994, "999.99"},
        // The carry of rounding moves into the next group.
        {999.996, "1,000.00"},
        {1000.0, "1,000.00"},
        {1005.5, "1,005.50"},
        {1234567.891, "1,234,567.89"},
        {1000000.004, "1,000,000.00"},
        {123456789012.0, "123,456,789,012.00"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(runner::thousands_form(value), text) << text;
}

TEST(TextForms, BenchSummaryRightAlignsTheMedian) {
    // The spread is the maximum minus the minimum: 13.25 - 12.0 = 1.25 here and 3000.5 - 1000.0 =
    // 2,000.50 below. The median is padded to 14 characters, and a throughput of 0 leaves out the
    // MB/s part.
    EXPECT_EQ(runner::bench_summary_form({12.5, 12.0, 13.25, 100.0, 0}),
              "         12.50 ns/iter (+/- 1.25)");
    EXPECT_EQ(runner::bench_summary_form({1234567.891, 1000.0, 3000.5, 0.0, 17}),
              "  1,234,567.89 ns/iter (+/- 2,000.50) = 17 MB/s");
    // A median wider than the column is not cut.
    EXPECT_EQ(runner::bench_summary_form({123456789012.0, 0.0, 0.0, 0.0, 0}),
              "123,456,789,012.00 ns/iter (+/- 0.00)");
}

}  // namespace
