/*
 * Runs sample tests through the real runner and checks the output and outcome recorded for each.
 * The standard streams are routed through the capture once, before the first fixture test; after
 * that run_one passes a single descriptor to execute_run and takes the finished record from a
 * recording handler. The last two tests start no run and check how a test thread and
 * at_worker_exit behave outside one.
 */
#include <gtest/gtest.h>

#include "capture/capture.hpp"
#include "failure/assertion.hpp"
#include "runner/engine/execution.hpp"
#include "runner/engine/run_in_process.hpp"
#include "runner/engine/test_thread.hpp"
#include "selftest/execution/recording_handler.hpp"
#include "selftest/execution/sample_tests.hpp"
#include "selftest/support/descriptors.hpp"

namespace {

using namespace samples;
using selftest::test_entry;

class Capture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { capture::route_standard_streams_through_capture(); }

    // Runs one test on a worker and returns its record.
    runner::FinishedTest run_one(runner::TestDescriptor test, bool no_capture = false) {
        selftest::RecordingHandler recorder;
        runner::RunSettings settings;
        settings.test_threads = 2;
        settings.no_capture = no_capture;
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. Execution
        // therefore goes on after a failure, and the return below must allow for an empty list.
        EXPECT_TRUE(runner::execute_run(settings, {test}, recorder.handler()).ok());
        EXPECT_EQ(recorder.finished.size(), 1u);
        return recorder.finished.empty() ? runner::FinishedTest{} : recorder.finished.front();
    }
};

TEST_F(Capture, StandardStreamsOfATestGoToItsBuffer) {
    EXPECT_EQ(run_one(test_entry("prints", prints)).captured_output, "to stdout\nto stderr\n");
}

TEST_F(Capture, NoCaptureLeavesTheOutputEmpty) {
    // With capture off the text reaches the real stdout, so googletest collects it there. The
    // collected text is searched, not compared whole, so other output does not matter.
    testing::internal::CaptureStdout();
    const auto finished = run_one(test_entry("prints", prints), true);
    const std::string written = testing::internal::GetCapturedStdout();
    EXPECT_EQ(finished.captured_output, "");
    EXPECT_NE(written.find("to stdout\n"), std::string::npos);
}

TEST_F(Capture, FailureReportNamesTheTestThread) {
    const auto finished = run_one(test_entry("fails_with_check", fails_with_check));
    EXPECT_EQ(selftest::outcome_text(finished.outcome), "Failed");
    // rfind from position 0 can match only at the very start, so this is a prefix test. What
    // follows the parenthesis is not compared.
    EXPECT_EQ(finished.captured_output.rfind("\nthread 'fails_with_check' (", 0), 0u)
        << finished.captured_output;
    EXPECT_NE(finished.captured_output.find(":\nassertion failed: answer == 42\n"),
              std::string::npos)
        << finished.captured_output;
}

TEST_F(Capture, ReturnedFailureTextIsReportedAtTheTestsPosition) {
    const auto finished = run_one(test_entry("returns_failure_text", returns_failure_text));
    EXPECT_EQ(selftest::outcome_text(finished.outcome), "Failed");
    EXPECT_NE(finished.captured_output.find(
                  "panicked at " + failure::SourceLocation{"selftest/fixture.cpp", 1, 1}.display() +
                  ":\nquota spent\n"),
              std::string::npos)
        << finished.captured_output;
}

TEST_F(Capture, FailureWithoutTextIsReportedWithThePlaceholder) {
    auto test = test_entry("throws_runtime_error", throws_runtime_error);
    // std::runtime_error counts as a payload without text, so the substring has nothing to match
    // and the outcome names the exception's type.
    test.should_panic = runner::ExpectedFailure::with_text("check");
    const auto finished = run_one(test);
    EXPECT_EQ(selftest::outcome_text(finished.outcome),
              "FailedWithMessage(expected panic with string value,\n found non-string value: "
              "`TypeId(\"std::runtime_error\")`\n     expected substring: \"check\")");
    EXPECT_NE(finished.captured_output.find(":\nfailure payload without text\n"), std::string::npos)
        << finished.captured_output;
}

TEST_F(Capture, TestThreadsWriteIntoTheTestsBuffer) {
    const auto finished = run_one(test_entry("thread_prints_and_fails", thread_prints_and_fails));
    // The failure in the thread shows up in the buffer but does not change the outcome of the test
    // itself.
    EXPECT_EQ(selftest::outcome_text(finished.outcome), "Ok");
    const std::string& output = finished.captured_output;
    EXPECT_EQ(output.rfind("from a test thread\n\nthread '<unnamed>' (", 0), 0u) << output;
    EXPECT_NE(output.find(":\nfailed in a test thread\n"), std::string::npos) << output;
}

TEST(TestThread, OutsideATestWritesNothingToAnyBuffer) {
    runner::TestThread thread(expect_no_capture);
    EXPECT_FALSE(thread.join());
}

TEST(AtWorkerExit, OutsideAWorkerIsAFailure) {
    EXPECT_THROW(runner::at_worker_exit([] {}), failure::AssertionFailure);
    // EXPECT_THROW has swallowed the exception, so this call is made by hand afterwards.
    failure::failure_caught();
}

}  // namespace
