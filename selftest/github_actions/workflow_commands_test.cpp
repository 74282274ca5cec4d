// Workflow commands: the escaping table, the annotation lines, the folds and the guard
// around captured output.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "runner/github_actions/command_guard_frame.hpp"
#include "runner/github_actions/workflow_commands.hpp"

namespace {

using namespace runner::github_actions;

struct EscapeCase {
    const char* text;
    const char* as_data;
    const char* as_property;
};

// '%' first of all, or an escape a text already holds ("%0A") would read back as a line feed.
const EscapeCase ESCAPES[] = {
    {"plain text", "plain text", "plain text"},
    {"100%", "100%25", "100%25"},
    {"%0A is not a line feed", "%250A is not a line feed", "%250A is not a line feed"},
    {"a\nb", "a%0Ab", "a%0Ab"},
    {"a\rb", "a%0Db", "a%0Db"},
    {"crlf\r\n", "crlf%0D%0A", "crlf%0D%0A"},
    {"x,y", "x,y", "x%2Cy"},
    {"x:y", "x:y", "x%3Ay"},
    {"::error::", "::error::", "%3A%3Aerror%3A%3A"},
    {"tests\\a.cpp:3,4%\n", "tests\\a.cpp:3,4%25%0A", "tests\\a.cpp%3A3%2C4%25%0A"},
    {"", "", ""},
    {"caf\xC3\xA9 \xE2\x80\x94", "caf\xC3\xA9 \xE2\x80\x94", "caf\xC3\xA9 \xE2\x80\x94"},
};

TEST(WorkflowCommandEscaping, DataAndPropertyValuesFollowTheTable) {
    for (const EscapeCase& escape : ESCAPES) {
        EXPECT_EQ(escape_data(escape.text), escape.as_data) << escape.text;
        EXPECT_EQ(escape_property(escape.text), escape.as_property) << escape.text;
    }
}

TEST(WorkflowCommandLines, AnnotationsWithAndWithoutAFile) {
    EXPECT_EQ(annotation_command({AnnotationLevel::Error, "tests/a.cpp", 12, "a_test",
                                  "assertion failed: x\nleft: 1"}),
              "::error file=tests/a.cpp,line=12,title=a_test::assertion failed: x%0Aleft: 1\n");
    EXPECT_EQ(annotation_command({AnnotationLevel::Error, std::nullopt, 0, "mod::t,2",
                                  "test did not panic as expected"}),
              "::error title=mod%3A%3At%2C2::test did not panic as expected\n");
    EXPECT_EQ(annotation_command(
                  {AnnotationLevel::Warning, std::nullopt, 0, "slow", "time limit exceeded: 100%"}),
              "::warning title=slow::time limit exceeded: 100%25\n");
    EXPECT_EQ(annotation_command({AnnotationLevel::Error, "C:/w/a,b:c.cpp", 0, "t", ""}),
              "::error file=C%3A/w/a%2Cb%3Ac.cpp,title=t::\n");
}

TEST(WorkflowCommandLines, GroupsStopsAndResumes) {
    EXPECT_EQ(group_command("a::b\n%"), "::group::a::b%0A%25\n");
    EXPECT_EQ(END_GROUP_COMMAND, "::endgroup::\n");
    EXPECT_EQ(stop_commands("0123"), "::stop-commands::0123\n");
    EXPECT_EQ(resume_commands("0123"), "::0123::\n");
}

TEST(WorkflowCommandLines, TokensAre128RandomBitsAndNeverRepeat) {
    const auto first = unguessable_token();
    const auto second = unguessable_token();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(std::regex_match(*first, std::regex("[0-9a-f]{32}"))) << *first;
    EXPECT_NE(*first, *second);
}

// A failed test's block is folded and guarded, a passing one's only guarded; each block
// has a token of its own, which its resume line repeats.
TEST(CommandGuardFrame, FoldsFailuresAndGuardsEveryBlockWithAFreshToken) {
    auto frame = make_command_guard_frame();
    const runner::FramedBlock failed = frame->frame("a_test", true);
    const runner::FramedBlock passed = frame->frame("b_test", false);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(failed.before, match,
                                 std::regex("::group::a_test\n::stop-commands::([0-9a-f]{32})\n")))
        << failed.before;
    const std::string token = match[1];
    EXPECT_EQ(failed.after, "::" + token + "::\n::endgroup::\n");
    EXPECT_FALSE(failed.output_instead);
    ASSERT_TRUE(
        std::regex_match(passed.before, match, std::regex("::stop-commands::([0-9a-f]{32})\n")))
        << passed.before;
    EXPECT_NE(match[1], token);
    EXPECT_EQ(passed.after, "::" + match[1].str() + "::\n");
}

}  // namespace
