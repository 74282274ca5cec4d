// The reporter that adds annotations and the job summary to a run's report.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/files/filesystem.hpp"
#include "runner/github_actions/actions_reporter.hpp"
#include "runner/github_actions/job_summary.hpp"
#include "selftest/support/descriptors.hpp"
#include "selftest/support/scratch_dir.hpp"

namespace {

using namespace runner::github_actions;

class ByteSinkView final : public runner::ByteSink {
  public:
    explicit ByteSinkView(std::string& text) : text_(text) {}
    runner::IoResult<void> write(std::string_view bytes) override {
        text_.append(bytes);
        return {};
    }
    runner::IoResult<void> flush() override { return {}; }

  private:
    std::string& text_;
};

struct Driven {
    std::string report;
    std::string commands;
    bool passed = false;
};

// A pretty report of one passing and two failing tests through the actions reporter.
Driven drive(const std::optional<std::string>& summary_file) {
    Driven driven;
    auto reporter = make_actions_reporter(
        runner::make_pretty_reporter(
            runner::make_plain_out(std::make_unique<ByteSinkView>(driven.report)), {}),
        {{std::string("/w"), summary_file}, std::nullopt, "fixture"},
        std::make_unique<ByteSinkView>(driven.commands));
    runner::RunTally tally;
    EXPECT_TRUE(reporter->begin_run(3, std::nullopt).ok());
    runner::FinishedTest checked =
        selftest::finished(selftest::test_entry("checked"), runner::OutcomeFailed{}, "out\n");
    checked.failure = std::make_shared<const runner::TestFailure>(
        runner::TestFailure{"assertion failed: a == b", "/w/src/x.cpp", 7, 3});
    EXPECT_TRUE(reporter->test_finished(checked, tally).ok());
    tally.failed = 1;
    tally.failures.push_back({checked.descriptor, checked.captured_output});
    EXPECT_TRUE(
        reporter
            ->test_finished(selftest::finished(selftest::test_entry("fine"), runner::OutcomeOk{}),
                            tally)
            .ok());
    tally.passed = 1;
    const runner::FinishedTest verdict = selftest::finished(
        selftest::test_entry("verdict"), runner::OutcomeFailedWithMessage{"did not panic"});
    EXPECT_TRUE(reporter->test_finished(verdict, tally).ok());
    tally.failed = 2;
    tally.failures.push_back({verdict.descriptor, "note: did not panic"});
    const auto passed = reporter->end_run(tally);
    EXPECT_TRUE(passed.ok());
    driven.passed = passed.ok() && passed.value();
    return driven;
}

TEST(ActionsReporter, AnnotatesEachFailureAndLeavesTheReportAsItWas) {
    const Driven driven = drive(std::nullopt);
    EXPECT_FALSE(driven.passed);
    EXPECT_EQ(driven.commands,
              "::error file=src/x.cpp,line=7,title=checked::assertion failed: a == b\n"
              "::error title=verdict::did not panic\n");
    EXPECT_TRUE(driven.report.starts_with("\nrunning 3 tests\nFAILED\nok\nFAILED\n\nfailures:\n"))
        << driven.report;
    EXPECT_EQ(driven.report.find("::"), std::string::npos) << driven.report;
}

TEST(ActionsReporter, AppendsTheRunsSectionToTheSummaryFile) {
    selftest::ScratchDir dir;
    const std::string file = dir.file("summary.md");
    const Driven driven = drive(file);
    const auto written = platform::read_file(file);
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(written.value().starts_with("### fixture: FAILED\n\n1 passed; 2 failed;"))
        << written.value();
    EXPECT_NE(written.value().find("| checked | assertion failed\\: a \\=\\= b |\n"),
              std::string::npos)
        << written.value();
    EXPECT_NE(written.value().find("| verdict | did not panic |\n"), std::string::npos);
}

// A summary file that cannot be written is a warning: the run's verdict stays its report's.
TEST(ActionsReporter, ASummaryThatCannotBeWrittenDoesNotChangeTheVerdict) {
    selftest::ScratchDir dir;
    const Driven driven = drive(dir.file("missing-dir/summary.md"));
    EXPECT_FALSE(driven.passed);
    EXPECT_FALSE(platform::path_exists(dir.file("missing-dir")));
}

}  // namespace
