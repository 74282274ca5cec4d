#pragma once
// The benchmark driver handed to benchmark entries.

#include <cstdint>
#include <functional>
#include <optional>

#include "runner/events.hpp"

namespace runner {

class Bencher {
  public:
    // Measure: warm-up, calibration, then samples. Once: the body runs a single time (a
    // benchmark run as an ordinary test), and there is no summary.
    enum class Mode { Measure, Once };

    explicit Bencher(Mode mode = Mode::Measure) : mode_(mode) {}

    // Measures `body`: warm-up, then several samples of many iterations each.
    void iter(const std::function<void()>& body);
    // Bytes processed per iteration, for the MB/s figure.
    void set_bytes(std::uint64_t bytes) { bytes_ = bytes; }

    std::optional<BenchSummary> summary() const { return summary_; }

  private:
    Mode mode_;
    std::uint64_t bytes_ = 0;
    std::optional<BenchSummary> summary_;
};

// Statistics of per-iteration times (nanoseconds); `samples` must not be empty.
BenchSummary summarize_samples(std::vector<double> samples, std::uint64_t bytes_per_iteration);

}  // namespace runner
