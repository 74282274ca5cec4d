#pragma once
// The JUnit XML report: the declaration when the run starts, the rest of the one-line
// document when it ends.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runner/console_out.hpp"
#include "runner/events.hpp"

namespace runner {

// Class name for a unit test whose name has no "::" segments.
inline constexpr std::string_view UNIT_TOP_LEVEL_CLASS = "primer_first_install";

struct JunitNames {
    std::string class_name;
    std::string test_name;
};

// Class and test name of a testcase, by the test's kind.
JunitNames junit_names(const TestDescriptor& test);

class JunitReporter final : public Reporter {
  public:
    explicit JunitReporter(std::unique_ptr<ConsoleOut> out) : out_(std::move(out)) {}

    // Listings never use this style.
    IoResult<void> begin_listing() override { return {}; }
    IoResult<void> list_entry(const TestDescriptor&, std::string_view) override { return {}; }
    IoResult<void> end_listing(const ListingCounts&) override { return {}; }

    IoResult<void> begin_run(std::size_t test_count, std::optional<std::uint64_t> seed) override;
    IoResult<void> test_started(const TestDescriptor&) override { return {}; }
    IoResult<void> test_running_long(const TestDescriptor&) override { return {}; }
    IoResult<void> test_finished(const FinishedTest& test, const RunTally& tally) override;
    IoResult<bool> end_run(const RunTally& tally) override;

  private:
    struct Result {
        TestDescriptor descriptor;
        TestOutcome outcome;
        std::chrono::nanoseconds duration;
        std::string captured_output;
    };

    std::unique_ptr<ConsoleOut> out_;
    std::vector<Result> results_;
};

}  // namespace runner
