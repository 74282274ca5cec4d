#include "runner/engine/test_clock.hpp"

namespace runner {
namespace {

// The clock of the test running on this thread, if one is.
thread_local TestClock* current_clock = nullptr;

}  // namespace

TestClock::TestClock() : start_(std::chrono::steady_clock::now()), previous_(current_clock) {
    current_clock = this;
}

TestClock::~TestClock() {
    current_clock = previous_;
}

std::chrono::nanoseconds TestClock::elapsed() const {
    return std::chrono::steady_clock::now() - start_;
}

void restart_test_clock() {
    if (current_clock != nullptr)
        current_clock->start_ = std::chrono::steady_clock::now();
}

}  // namespace runner
