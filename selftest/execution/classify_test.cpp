/*
 * Checks how a test's ending, its expected failure and its measured time combine into one reported
 * outcome. Two tables drive most of it: the first pairs expectations with endings and leaves time
 * out, the second fixes the time options and varies kind, time and ending. A row is turned into a
 * descriptor by test_expecting, passed to classify_outcome, and the result is flattened to text by
 * describe, so a mismatch prints readable strings instead of a variant. No test body runs here;
 * the descriptors are built with a null one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>

#include "runner/engine/classify.hpp"
#include "selftest/support/descriptors.hpp"

namespace {

using namespace std::chrono_literals;
using runner::ExpectedFailure;
using runner::TestEnding;
using runner::TestKind;

// An alternative these tests do not expect becomes "other", so it shows up as a failed comparison
// and not as an exception.
std::string describe(const runner::TestOutcome& outcome) {
    if (std::holds_alternative<runner::OutcomeOk>(outcome))
        return "Ok";
    if (std::holds_alternative<runner::OutcomeFailed>(outcome))
        return "Failed";
    if (std::holds_alternative<runner::OutcomeTimeLimitExceeded>(outcome))
        return "TimeLimitExceeded";
    if (const auto* message = std::get_if<runner::OutcomeFailedWithMessage>(&outcome))
        return "FailedWithMessage: " + message->message;
    return "other";
}

// The 12 and 4 are the line and column that come back as ":12:4" in the expected messages; change
// them here and those rows must follow.
runner::TestDescriptor test_expecting(ExpectedFailure expected, std::string_view source_path = "") {
    runner::TestDescriptor test =
        selftest::test_entry("t", nullptr, TestKind::Unit, {source_path, 12, 4});
    test.should_panic = expected;
    return test;
}

const TestEnding RETURNED{TestEnding::Kind::Returned, "", ""};
// The quotes and the newline are there to need escaping: the messages below must show them as
// \"full\" and \n.
const TestEnding FAILED_DISK_FULL{TestEnding::Kind::Failed, "disk \"full\"\n", ""};
const TestEnding FAILED_WITHOUT_TEXT{TestEnding::Kind::FailedWithoutText, "", "std::runtime_error"};

// The label becomes part of the GoogleTest test name, so it must be unique in its table and use
// only letters, digits and underscores.
struct ClassifyRow {
    const char* label;
    ExpectedFailure expected;
    TestEnding ending;
    std::string outcome;
};

class ClassifyRows : public ::testing::TestWithParam<ClassifyRow> {};

TEST_P(ClassifyRows, GivesTheOutcomeOfItsRow) {
    const ClassifyRow& row = GetParam();
    const auto test = test_expecting(row.expected, "src/lib.cpp");
    // With neither time options nor a time, only the expectation and the ending can decide the
    // outcome.
    EXPECT_EQ(describe(runner::classify_outcome(test, row.ending, std::nullopt, std::nullopt)),
              row.outcome);
}

// The text is searched for in the raw message: sk "fu spans a space and a quote and still matches
// disk "full". An empty text is contained in any message, so it passes, while "Disk" fails because
// case counts. A failure without text cannot match an expected text, and its message names the
// type instead.
INSTANTIATE_TEST_SUITE_P(
    EveryRow, ClassifyRows,
    ::testing::Values(
        ClassifyRow{"NoReturned", ExpectedFailure::no(), RETURNED, "Ok"},
        ClassifyRow{"NoFailed", ExpectedFailure::no(), FAILED_DISK_FULL, "Failed"},
        ClassifyRow{"NoFailedWithoutText", ExpectedFailure::no(), FAILED_WITHOUT_TEXT, "Failed"},
        ClassifyRow{"YesFailed", ExpectedFailure::yes(), FAILED_DISK_FULL, "Ok"},
        ClassifyRow{"YesFailedWithoutText", ExpectedFailure::yes(), FAILED_WITHOUT_TEXT, "Ok"},
        ClassifyRow{"YesReturned", ExpectedFailure::yes(), RETURNED,
                    "FailedWithMessage: test did not panic as expected at src/lib.cpp:12:4"},
        ClassifyRow{"WithTextReturned", ExpectedFailure::with_text("disk"), RETURNED,
                    "FailedWithMessage: test did not panic as expected at src/lib.cpp:12:4"},
        ClassifyRow{"WithTextContained", ExpectedFailure::with_text("sk \"fu"), FAILED_DISK_FULL,
                    "Ok"},
        ClassifyRow{"WithEmptyText", ExpectedFailure::with_text(""), FAILED_DISK_FULL, "Ok"},
        ClassifyRow{"WithTextCaseDiffers", ExpectedFailure::with_text("Disk"), FAILED_DISK_FULL,
                    "FailedWithMessage: panic did not contain expected string\n"
                    "      panic message: \"disk \\\"full\\\"\\n\"\n"
                    " expected substring: \"Disk\""},
        ClassifyRow{"WithTextNoText", ExpectedFailure::with_text("disk"), FAILED_WITHOUT_TEXT,
                    "FailedWithMessage: expected panic with string value,\n"
                    " found non-string value: `TypeId(\"std::runtime_error\")`\n"
                    "     expected substring: \"disk\""}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(Classify, DidNotPanicHasNoLocationWithoutSourcePath) {
    const auto test = test_expecting(ExpectedFailure::yes(), "");
    EXPECT_EQ(describe(runner::classify_outcome(test, RETURNED, std::nullopt, std::nullopt)),
              "FailedWithMessage: test did not panic as expected");
}

// An empty exec_time stands for a run that was not timed, which is different from a time of zero.
struct TimeRow {
    const char* label;
    TestKind kind;
    bool error_on_excess;
    std::optional<std::chrono::nanoseconds> exec_time;
    ExpectedFailure expected;
    TestEnding ending;
    std::string outcome;
};

class TimeCheck : public ::testing::TestWithParam<TimeRow> {};

TEST_P(TimeCheck, AppliesTheCriticalTimeOfTheKind) {
    const TimeRow& row = GetParam();
    auto test = test_expecting(row.expected);
    test.kind = row.kind;
    runner::TimeOptions options;
    options.error_on_excess = row.error_on_excess;
    // The second value of each pair is the limit under test. The pairs differ so that using the
    // wrong kind's limit shows: 39ms passes for an integration test but would exceed the unit
    // limit of 20ms, and 59ms passes for a doc test but would exceed 40ms.
    options.unit = {10ms, 20ms};
    options.integration = {30ms, 40ms};
    options.doc = {50ms, 60ms};
    EXPECT_EQ(describe(runner::classify_outcome(test, row.ending, options, row.exec_time)),
              row.outcome);
}

// One nanosecond is the smallest step exec_time can hold, so 20ms less this is the largest time
// still below the limit.
constexpr auto JUST_UNDER = 1ns;

// The limit itself already counts as exceeded: 20ms fails and 19,999,999ns passes. The unknown
// kind has no pair in the options, yet is held to 120s. A failure the test expected first counts
// as a success and can then exceed its time, while an unexpected failure stays "Failed" however
// long it took.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, TimeCheck,
    ::testing::Values(
        TimeRow{"UnitAtCritical", TestKind::Unit, true, 20ms, {}, RETURNED, "TimeLimitExceeded"},
        TimeRow{"UnitJustUnder", TestKind::Unit, true, 20ms - JUST_UNDER, {}, RETURNED, "Ok"},
        TimeRow{"IntegrationAtCritical",
                TestKind::Integration,
                true,
                40ms,
                {},
                RETURNED,
                "TimeLimitExceeded"},
        TimeRow{"IntegrationUnder", TestKind::Integration, true, 39ms, {}, RETURNED, "Ok"},
        TimeRow{"DocAtCritical", TestKind::Doc, true, 60ms, {}, RETURNED, "TimeLimitExceeded"},
        TimeRow{"DocUnder", TestKind::Doc, true, 59ms, {}, RETURNED, "Ok"},
        TimeRow{"UnknownAt120s", TestKind::Unknown, true, 120s, {}, RETURNED, "TimeLimitExceeded"},
        TimeRow{
            "UnknownJustUnder120s", TestKind::Unknown, true, 120s - JUST_UNDER, {}, RETURNED, "Ok"},
        TimeRow{"OnlyReported", TestKind::Unit, false, 1s, {}, RETURNED, "Ok"},
        TimeRow{"NoTimeMeasured", TestKind::Unit, true, std::nullopt, {}, RETURNED, "Ok"},
        TimeRow{"FailureStaysFailure", TestKind::Unit, true, 1s, {}, FAILED_DISK_FULL, "Failed"},
        TimeRow{"ExpectedFailureIsTimed", TestKind::Unit, true, 1s, ExpectedFailure::yes(),
                FAILED_DISK_FULL, "TimeLimitExceeded"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// 1000s is beyond every limit used above, so "Ok" shows that no default limit applies when the
// options are absent.
TEST(Classify, NoTimeOptionsNeverExceeds) {
    const auto test = test_expecting(ExpectedFailure::no());
    EXPECT_EQ(describe(runner::classify_outcome(test, RETURNED, std::nullopt, 1000s)), "Ok");
}

}  // namespace
