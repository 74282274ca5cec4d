// Which finished test gets which annotation, where it points, and how much of a failure's
// message it carries.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/os.hpp"
#include "runner/github_actions/annotations.hpp"
#include "runner/github_actions/failure_text.hpp"
#include "selftest/support/descriptors.hpp"

namespace {

using namespace runner::github_actions;
using std::chrono::milliseconds;

struct PathCase {
    const char* check_file;
    std::optional<std::string> workspace;
    const char* annotated;
};

TEST(AnnotationFile, RelativeToTheWorkspaceWhenInsideIt) {
    const PathCase cases[] = {
        // Recorded relative to the project's root: kept, with '/' separators.
        {"tests/primer_first_install.cpp", "/home/runner/work/p/p",
         "tests/primer_first_install.cpp"},
        {"tests\\primer_first_install.cpp", std::nullopt, "tests/primer_first_install.cpp"},
        // Absolute (MSVC records full paths): made relative to the workspace.
        {"/home/runner/work/p/p/tests/a.cpp", "/home/runner/work/p/p", "tests/a.cpp"},
        {"/home/runner/work/p/p/tests/a.cpp", "/home/runner/work/p/p/", "tests/a.cpp"},
        {"D:\\a\\p\\p\\tests\\a.cpp", "D:\\a\\p\\p", "tests/a.cpp"},
        // Outside the workspace, or only sharing the start of a name: kept as it is.
        {"/home/runner/work/p/p2/a.cpp", "/home/runner/work/p/p", "/home/runner/work/p/p2/a.cpp"},
        {"/usr/include/x.hpp", "/home/runner/work/p/p", "/usr/include/x.hpp"},
        {"/home/runner/work/p/p/a.cpp", std::nullopt, "/home/runner/work/p/p/a.cpp"},
        {"/home/runner/work/p/p", "/home/runner/work/p/p", "/home/runner/work/p/p"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(annotation_file(c.check_file, c.workspace), c.annotated) << c.check_file;
    // Windows drives and folders differ in letter case only by spelling.
    EXPECT_EQ(annotation_file("d:/A/p/tests/a.cpp", std::string("D:\\a\\p")),
              platform::is_windows() ? "tests/a.cpp" : "d:/A/p/tests/a.cpp");
}

runner::TestDescriptor named(std::string_view name) {
    return selftest::test_entry(name, nullptr, runner::TestKind::Integration);
}

runner::FinishedTest failed_at_check(std::string message) {
    runner::FinishedTest test =
        selftest::finished(named("first_test"), runner::OutcomeFailed{}, "captured");
    test.failure = std::make_shared<const runner::TestFailure>(
        runner::TestFailure{std::move(message), "tests/first.cpp", 49, 5});
    return test;
}

TEST(AnnotationFor, AFailedCheckIsAnErrorAtItsFileAndLine) {
    const auto annotation = annotation_for(failed_at_check("expected envelope; stdout=\x1b[2Jx\n"),
                                           std::nullopt, std::nullopt);
    ASSERT_TRUE(annotation);
    EXPECT_EQ(annotation_command(*annotation),
              "::error file=tests/first.cpp,line=49,title=first_test::expected envelope; "
              "stdout=\\u{1b}[2Jx%0A\n");
}

TEST(AnnotationFor, FailuresWithoutACheckHaveNoFile) {
    // The runner's own verdict (a should-panic test that did not panic).
    const auto runner_side = annotation_for(
        selftest::finished(named("t"),
                           runner::OutcomeFailedWithMessage{"test did not panic as expected"}),
        std::nullopt, std::nullopt);
    ASSERT_TRUE(runner_side);
    EXPECT_EQ(annotation_command(*runner_side),
              "::error title=t::test did not panic as expected\n");
    // A failure no check raised (a returned failure, a non-text payload).
    runner::FinishedTest returned = selftest::finished(named("t"), runner::OutcomeFailed{});
    returned.failure = std::make_shared<const runner::TestFailure>(
        runner::TestFailure{"failure payload without text", "", 0, 0});
    EXPECT_EQ(annotation_command(*annotation_for(returned, std::nullopt, std::nullopt)),
              "::error title=t::failure payload without text\n");
    // A failed benchmark knows only its captured output.
    EXPECT_EQ(annotation_command(*annotation_for(
                  selftest::finished(named("b"), runner::OutcomeFailed{}, "\nthread 'b' x\n"),
                  std::nullopt, std::nullopt)),
              "::error title=b::%0Athread 'b' x%0A\n");
}

TEST(AnnotationFor, TimeLimitsAndSlowTestsAreWarningsAndTheRestNothing) {
    runner::TimeOptions times;  // integration: warn at 500 ms, critical at 1000 ms
    times.error_on_excess = true;
    EXPECT_EQ(annotation_command(*annotation_for(
                  selftest::finished(named("slow"), runner::OutcomeTimeLimitExceeded{}, "",
                                     milliseconds(1500)),
                  times, std::nullopt)),
              "::warning title=slow::time limit exceeded: took 1.500s, the limit is 1.000s\n");
    EXPECT_EQ(annotation_command(*annotation_for(
                  selftest::finished(named("t"), runner::OutcomeOk{}, "", milliseconds(500)), times,
                  std::nullopt)),
              "::warning title=t::slow: took 0.500s, at or over its warning time of 0.500s\n");
    times.error_on_excess = false;
    EXPECT_EQ(annotation_command(*annotation_for(
                  selftest::finished(named("t"), runner::OutcomeOk{}, "", milliseconds(2000)),
                  times, std::nullopt)),
              "::warning title=t::slow: took 2.000s, at or over its critical time of 1.000s\n");
    EXPECT_FALSE(
        annotation_for(selftest::finished(named("t"), runner::OutcomeOk{}, "", milliseconds(499)),
                       times, std::nullopt));
    // Without reported times no test is slow.
    EXPECT_FALSE(
        annotation_for(selftest::finished(named("t"), runner::OutcomeOk{}, "", milliseconds(5000)),
                       std::nullopt, std::nullopt));
    EXPECT_FALSE(
        annotation_for(selftest::finished(named("t"), runner::OutcomeIgnored{}), times, {}));
    EXPECT_FALSE(annotation_for(selftest::finished(named("t"), runner::OutcomeBenchmarked{}), times,
                                std::nullopt));
}

// A failure quoting a 64 MiB flood (here as its message, beyond what any excerpt keeps)
// gives an annotation of a bounded size: 16 KiB of text, cut between characters, and how
// much more there was.
TEST(AnnotationFor, AFloodedMessageIsBounded) {
    std::string flood = "stdout=";
    flood.append(std::size_t{64} << 20, 'e');
    flood.replace(SHOWN_MESSAGE_BYTES - 1, 2, "\xC3\xA9");  // é across the limit
    const auto annotation = annotation_for(failed_at_check(flood), std::nullopt, std::nullopt);
    ASSERT_TRUE(annotation);
    EXPECT_EQ(annotation->message.size(),
              SHOWN_MESSAGE_BYTES - 1 + std::string("[... 67092488 more bytes]").size());
    EXPECT_TRUE(annotation->message.ends_with("eee[... 67092488 more bytes]"));
    EXPECT_LT(annotation_command(*annotation).size(), SHOWN_MESSAGE_BYTES + 256);
}

TEST(FailureText, FirstLineIsCutBetweenCharacters) {
    EXPECT_EQ(first_line("one\ntwo", 100), "one");
    EXPECT_EQ(first_line("crlf\r\nnext", 100), "crlf");
    EXPECT_EQ(first_line("", 100), "");
    EXPECT_EQ(first_line("ab\xC3\xA9z", 3), "ab\xE2\x80\xA6");
    EXPECT_EQ(first_line("abcd", 4), "abcd");
}

}  // namespace
