#pragma once
// The benchmark driver handed to benchmark entries.

#include <cstdint>
#include <functional>
#include <optional>

#include "runner/events.hpp"

namespace runner {

class Bencher {
public:
    // Measures `body`: warm-up, then several samples of many iterations each.
    void iter(const std::function<void()>& body);
    // Bytes processed per iteration, for the MB/s figure.
    void set_bytes(std::uint64_t bytes) { bytes_ = bytes; }

    std::optional<BenchSummary> summary() const { return summary_; }

private:
    std::uint64_t bytes_ = 0;
    std::optional<BenchSummary> summary_;
};

}  // namespace runner
