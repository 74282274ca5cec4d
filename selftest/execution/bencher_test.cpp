/*
 * Checks benchmark statistics in two ways: summarize_samples gets fixed lists, whose results are
 * compared with exact values, and a Bencher times a small counting lambda. Real timings vary from
 * run to run, so the measured summary is held only to order relations and lower bounds.
 */
#include <gtest/gtest.h>

#include "runner/engine/bencher.hpp"

namespace {

TEST(BenchSummary, TakesMedianExtremesAndSum) {
    const auto summary = runner::summarize_samples({40, 10, 30, 20, 50}, 0);
    EXPECT_DOUBLE_EQ(summary.median, 30);
    EXPECT_DOUBLE_EQ(summary.min, 10);
    EXPECT_DOUBLE_EQ(summary.max, 50);
    EXPECT_DOUBLE_EQ(summary.sum, 150);
    EXPECT_EQ(summary.mb_per_second, 0u);
}

TEST(BenchSummary, EvenSampleCountAveragesTheMiddlePair) {
    // The samples are unsorted on purpose: in order they are 1, 2, 3, 4, and the middle pair gives
    // (2 + 3) / 2 = 2.5.
    EXPECT_DOUBLE_EQ(runner::summarize_samples({4, 1, 3, 2}, 0).median, 2.5);
}

TEST(BenchSummary, ThroughputFromBytesPerIteration) {
    // 1000 bytes in 500 ns is 2e9 bytes/s, 2000 MB/s.
    EXPECT_EQ(runner::summarize_samples({500}, 1000).mb_per_second, 2000u);
}

TEST(Bencher, MeasuresManyIterations) {
    runner::Bencher bencher;
    std::uint64_t iterations = 0;
    bencher.set_bytes(64);
    bencher.iter([&iterations] { ++iterations; });
    ASSERT_TRUE(bencher.summary().has_value());
    const auto summary = *bencher.summary();
    EXPECT_GT(iterations, 100u);
    EXPECT_LE(summary.min, summary.median);
    EXPECT_LE(summary.median, summary.max);
    EXPECT_GE(summary.sum, summary.max);
    EXPECT_GT(summary.mb_per_second, 0u);
}

TEST(Bencher, OnceModeRunsTheBodyOnceWithoutSummary) {
    runner::Bencher bencher(runner::Bencher::Mode::Once);
    int iterations = 0;
    bencher.iter([&iterations] { ++iterations; });
    EXPECT_EQ(iterations, 1);
    EXPECT_FALSE(bencher.summary().has_value());
}

}  // namespace
