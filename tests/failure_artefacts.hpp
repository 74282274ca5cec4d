#pragma once
// What a failed test leaves for a person to look at when a test driver collects files
// (TEST_UNDECLARED_OUTPUTS_DIR, zipped by Bazel into the test's outputs): the home's
// sentinel file and everything each run of the tool printed, in a directory named after
// the test. Without the variable nothing is kept or recorded.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

class FailureArtefacts {
  public:
    // Records the tool runs of the calling thread's test until it is dropped.
    explicit FailureArtefacts(const std::string& home);
    // When the test is failing, writes DIR/<test>/last-seen-version.json (when the home has
    // one) and DIR/<test>/tool-run-<N>.stdout / .stderr for each run, N from 1.
    ~FailureArtefacts();
    FailureArtefacts(const FailureArtefacts&) = delete;
    FailureArtefacts& operator=(const FailureArtefacts&) = delete;

    // Keeps one run's output for the current test, if it records.
    static void record_tool_run(std::string_view stdout_bytes, std::string_view stderr_bytes);

  private:
    struct ToolRun {
        std::string stdout_bytes;
        std::string stderr_bytes;
    };

    void keep() const;

    std::optional<std::string> directory_;
    std::string home_;
    std::vector<ToolRun> runs_;
    FailureArtefacts* outer_;
    int exceptions_at_entry_;
};

}  // namespace suite
