#pragma once
// The clock of the test running on this thread: a test's time counts from its start, or
// from where the test restarted it, to its end.

#include <chrono>
#include <optional>

namespace runner {

// Called on a test's own thread once its body holds what it had to wait for (the suite's
// ENV_LOCK, which the bodies take in turn): the test's time counts from here, not its wait
// for other tests. Outside a running test it does nothing.
void restart_test_clock();

// Times the test running on the calling thread for as long as it lives; untimed, it reads
// no clock at all (a run that reports no times pays nothing for them).
class TestClock {
  public:
    explicit TestClock(bool timed);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    // The time since the start or the last restart; nothing when untimed.
    std::optional<std::chrono::nanoseconds> elapsed() const;

  private:
    friend void restart_test_clock();
    std::optional<std::chrono::steady_clock::time_point> start_;
    TestClock* previous_;
};

}  // namespace runner
