#pragma once
// Threads started by a test. They inherit the creator's capture slot, so what they print
// and their failure reports land in the test's captured output, and joining tells whether
// the thread ended by a failure.

#include <functional>
#include <memory>
#include <source_location>

namespace runner {

class TestThread {
  public:
    // `created_at` is where a failure that did not come from a check is reported.
    explicit TestThread(std::function<void()> body,
                        std::source_location created_at = std::source_location::current());
    ~TestThread();  // joins when not joined yet
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;

    // Waits for the thread; true when it ended by a failure.
    bool join();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace runner
