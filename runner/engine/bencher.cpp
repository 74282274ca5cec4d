/*
 * Times a benchmark body and reduces the timings to a summary. In Measure mode iter estimates the
 * cost of one iteration during warm-up, sizes a batch from it, times batches, and leaves the
 * statistics in summary_ for the caller to fetch. In Once mode the body runs untimed and summary_
 * is not touched.
 */
#include "runner/engine/bencher.hpp"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto WARM_UP_TIME = std::chrono::milliseconds(20);
// Long enough per sample that clock resolution does not matter.
constexpr auto TARGET_SAMPLE_TIME = std::chrono::milliseconds(5);
constexpr std::size_t SAMPLE_COUNT = 20;
// A slow body ends sampling early, but never with fewer than MIN_SAMPLE_COUNT samples.
constexpr auto SAMPLING_BUDGET = std::chrono::seconds(2);
constexpr std::size_t MIN_SAMPLE_COUNT = 5;

double nanoseconds(Clock::duration elapsed) {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

// Runs the body repeatedly for the warm-up time; returns the mean time per iteration.
double warm_up(const std::function<void()>& body) {
    std::uint64_t iterations = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    // The body runs before the first check, so iterations is at least 1 when it divides below.
    do {
        body();
        ++iterations;
        elapsed = Clock::now() - start;
    } while (elapsed < WARM_UP_TIME);
    return nanoseconds(elapsed) / static_cast<double>(iterations);
}

}  // namespace

BenchSummary summarize_samples(std::vector<double> samples, std::uint64_t bytes_per_iteration) {
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    BenchSummary summary;
    summary.min = samples.front();
    summary.max = samples.back();
    // An even count takes the mean of the middle two: with 20 samples, indexes 9 and 10.
    summary.median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    summary.sum = std::accumulate(samples.begin(), samples.end(), 0.0);
    // A zero median would divide by zero, so the rate is then left unset. 1024 bytes at a median
    // of 512 ns give 2000 MB/s; fractions are cut off.
    if (bytes_per_iteration > 0 && summary.median > 0) {
        // bytes per ns * 1e9 = bytes/s; / 1e6 = MB/s.
        summary.mb_per_second = static_cast<std::uint64_t>(
            static_cast<double>(bytes_per_iteration) * 1000.0 / summary.median);
    }
    return summary;
}

void Bencher::iter(const std::function<void()>& body) {
    if (mode_ == Mode::Once) {
        body();
        return;
    }
    // The floor of 1 ns bounds a batch at 5,000,000 iterations, however fast the body looks.
    const double estimate = std::max(warm_up(body), 1.0);
    const double target = nanoseconds(TARGET_SAMPLE_TIME);
    // An estimate of 200 ns gives 25,000 iterations per sample; a body slower than 5 ms gets one.
    const auto iterations = static_cast<std::uint64_t>(std::max(1.0, target / estimate));

    std::vector<double> samples;
    const auto sampling_start = Clock::now();
    while (samples.size() < SAMPLE_COUNT) {
        const auto start = Clock::now();
        for (std::uint64_t i = 0; i < iterations; ++i)
            body();
        samples.push_back(nanoseconds(Clock::now() - start) / static_cast<double>(iterations));
        // Checked between samples only, so no batch is cut short. A body of 1 s stops after five
        // samples.
        if (samples.size() >= MIN_SAMPLE_COUNT && Clock::now() - sampling_start > SAMPLING_BUDGET)
            break;
    }
    summary_ = summarize_samples(std::move(samples), bytes_);
}

}  // namespace runner
