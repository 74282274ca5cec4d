// The job summary: its Markdown, what is escaped in it, its bound, and several runs
// appending to one file.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/files/filesystem.hpp"
#include "runner/github_actions/failure_text.hpp"
#include "runner/github_actions/job_summary.hpp"
#include "runner/github_actions/markdown.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/scratch_dir.hpp"

namespace {

using namespace runner::github_actions;

TEST(SummaryMarkdown, InlineTextShowsEveryPunctuationAsItIs) {
    EXPECT_EQ(inline_text("a | b `c` <img src=x> &amp; *d* _e_ [f](g) \\"),
              "a \\| b \\`c\\` \\<img src\\=x\\> \\&amp\\; \\*d\\* \\_e\\_ \\[f\\]\\(g\\) \\\\");
    EXPECT_EQ(inline_text("caf\xC3\xA9 42"), "caf\xC3\xA9 42");
    EXPECT_EQ(inline_text("two\nlines\r"), "two lines ");
}

TEST(SummaryMarkdown, HtmlTextEscapesWhatEndsOrStartsMarkup) {
    EXPECT_EQ(html_text("</pre><script>&\"'"), "&lt;/pre&gt;&lt;script&gt;&amp;&quot;&#39;");
}

runner::RunTally tally_of(std::size_t passed, std::size_t failed) {
    runner::RunTally tally;
    tally.total = passed + failed;
    tally.passed = passed;
    tally.failed = failed;
    tally.filtered_out = 1;
    tally.exec_time = std::chrono::milliseconds(2310);
    return tally;
}

SummaryContent two_failures() {
    SummaryContent content;
    content.title = "primer_first_install (shard 2 of 3)";
    content.failures.push_back(
        {"first_test", shown_message("expected envelope; stdout=| `x` </pre> <b>&\nsecond line")});
    content.failures.push_back(
        {"slow_test", "time limit exceeded: took 1.500s, the limit is 1.000s"});
    return content;
}

TEST(SummarySection, TotalsTableAndCollapsedMessages) {
    selftest::expect_golden("github_actions/summary_section.md",
                            summary_section(two_failures(), tally_of(5, 2), SECTION_LIMIT));
    SummaryContent passed;
    passed.title = "primer_first_install";
    selftest::expect_golden("github_actions/summary_section_passed.md",
                            summary_section(passed, tally_of(7, 0), SECTION_LIMIT));
}

// Two runs of one step append a section each, the second after the first; a file that did
// not end its last line gets one first.
TEST(SummaryFile, EachRunAppendsItsOwnSection) {
    selftest::ScratchDir dir;
    const std::string file = dir.file("step_summary.md");
    ASSERT_TRUE(platform::write_file(file, "written by an earlier step of the job").ok());
    const auto first = append_summary(file, two_failures(), tally_of(5, 2));
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first.value());
    SummaryContent passed;
    passed.title = "primer_first_install (shard 3 of 3)";
    const auto second = append_summary(file, passed, tally_of(3, 0));
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(second.value());
    const auto written = platform::read_file(file);
    ASSERT_TRUE(written.ok());
    selftest::expect_golden("github_actions/summary_appended_twice.md", written.value());
}

TEST(SummaryFile, AMissingFileIsCreated) {
    selftest::ScratchDir dir;
    const std::string file = dir.file("new.md");
    SummaryContent passed;
    passed.title = "t";
    ASSERT_TRUE(append_summary(file, passed, tally_of(1, 0)).ok());
    const auto written = platform::read_file(file);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value(), summary_section(passed, tally_of(1, 0), SECTION_LIMIT));
}

// Many failures, each quoting a 64 MiB flood as far as a message shows one: the section
// stays within its bound, shows as many failures whole as fit and counts the rest.
TEST(SummarySection, AFloodOfFailuresStaysWithinTheBound) {
    const std::string shown = shown_message(std::string(std::size_t{64} << 20, '\x01'));
    SummaryContent content;
    content.title = "flooded";
    for (int i = 0; i < 40; ++i)
        content.failures.push_back({"test_" + std::to_string(i), shown});
    content.failures_not_kept = 1000;
    const std::string section = summary_section(content, tally_of(0, 1040), SECTION_LIMIT);
    EXPECT_LE(section.size(), SECTION_LIMIT);
    EXPECT_GT(section.size(), SECTION_LIMIT / 2);
    EXPECT_NE(section.find("<details><summary>test_0</summary>"), std::string::npos);
    EXPECT_EQ(section.find("<details><summary>test_39</summary>"), std::string::npos);
    EXPECT_TRUE(
        section.ends_with(" more failed tests are not shown here; the job's log has every "
                          "failure.\n\n"))
        << section.substr(section.size() - 200);
    // Within a smaller budget (a file nearly full) only what fits, down to nothing.
    EXPECT_LE(summary_section(content, tally_of(0, 1040), 600).size(), 600u);
    EXPECT_EQ(summary_section(content, tally_of(0, 1040), 20), "");
}

// A file the runner would refuse already gets nothing more; one with a little room left
// gets a section that fits it.
TEST(SummaryFile, AFullFileGetsNothingAndANearlyFullOneWhatFits) {
    selftest::ScratchDir dir;
    const std::string full = dir.file("full.md");
    ASSERT_TRUE(platform::write_file(full, std::string(STEP_SUMMARY_LIMIT, 'x')).ok());
    const auto refused = append_summary(full, two_failures(), tally_of(5, 2));
    ASSERT_TRUE(refused.ok());
    EXPECT_FALSE(refused.value());
    EXPECT_EQ(platform::read_file(full).value().size(), STEP_SUMMARY_LIMIT);

    const std::string nearly = dir.file("nearly.md");
    ASSERT_TRUE(
        platform::write_file(nearly, std::string(STEP_SUMMARY_LIMIT - 700, 'x') + "\n").ok());
    const auto fitted = append_summary(nearly, two_failures(), tally_of(5, 2));
    ASSERT_TRUE(fitted.ok());
    EXPECT_TRUE(fitted.value());
    EXPECT_LE(platform::read_file(nearly).value().size(), STEP_SUMMARY_LIMIT);
}

}  // namespace
