#include "runner/engine/test_clock.hpp"

namespace runner {
namespace {

// The clock of the test running on this thread, if one is.
thread_local TestClock* current_clock = nullptr;

}  // namespace

TestClock::TestClock(bool timed) : previous_(current_clock) {
    if (timed)
        start_ = std::chrono::steady_clock::now();
    current_clock = this;
}

TestClock::~TestClock() {
    current_clock = previous_;
}

std::optional<std::chrono::nanoseconds> TestClock::elapsed() const {
    if (!start_)
        return std::nullopt;
    return std::chrono::steady_clock::now() - *start_;
}

void restart_test_clock() {
    if (current_clock != nullptr && current_clock->start_)
        current_clock->start_ = std::chrono::steady_clock::now();
}

}  // namespace runner
