// The JUnit document read back by real XML parsers: xmllint checks it is well formed, and
// Python's parser must return every captured output and message exactly.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/files/filesystem.hpp"
#include "runner/report/junit_report.hpp"
#include "runner/report/reporters.hpp"
#include "selftest/machine_reports/report_fixtures.hpp"
#include "selftest/support/programs.hpp"
#include "selftest/support/scratch_dir.hpp"

namespace {

using machine_reports::descriptor;
using machine_reports::finished;

using selftest::ScratchDir;

// Prints the suite's attributes and, in document order, each testcase as JSON. ElementTree joins
// neighbouring CDATA sections and character references into one text, which undoes the reporter's
// cuts. It gives None as the text of an empty element, so "or ''" keeps an empty system-out apart
// from a missing one, which becomes null.
constexpr const char* READ_BACK_SCRIPT = R"(
import json, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
cases = []
for case in root.iter('testcase'):
    failure = case.find('failure')
    out = case.find('system-out')
    cases.append({'classname': case.get('classname'), 'name': case.get('name'),
                  'failure': None if failure is None else dict(failure.attrib),
                  'stdout': None if out is None else (out.text or '')})
sys.stdout.write(json.dumps({'suite': root.find('testsuite').attrib, 'cases': cases}))
)";

TEST(JunitXmlParse, RealParsersReadBackOutputAndAttributes) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so on Windows the rest is compiled but does not run.
    GTEST_SKIP() << "the XML tools are only installed on the Linux host";
#endif
    // Every string here can be carried by XML exactly. Control bytes and invalid UTF-8 are absent
    // because the reporter replaces them, so they could not come back equal.
    const std::vector<std::string> outputs = {
        "ends the section early ]]> here\n",
        "<?xml version=\"1.0\"?> processing <?pi?>\n",
        "line feeds\n\n\nand \"quotes\" & ampersands &amp; <tags/>\n",
        "]]]]>]]>>\n<?<?\n",
        "\n",
        "no line feed at the end",
        "caf\xc3\xa9 \xe2\x9c\x93",
    };
    const std::string message = "left \"a\" & right <b>\nsecond line & more";

    std::vector<runner::FinishedTest> results;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        names.push_back("prints_" + std::to_string(i));
    for (std::size_t i = 0; i < outputs.size(); ++i)
        results.push_back(finished(descriptor(names[i], runner::TestKind::Unit),
                                   runner::OutcomeFailed{}, outputs[i]));
    // The name splits at "::" into class a and a test name full of characters that an attribute
    // must escape.
    results.push_back(finished(descriptor("a::b & \"c\" <d>", runner::TestKind::Unit),
                               runner::OutcomeFailedWithMessage{message}, outputs[0]));
    results.push_back(finished(descriptor("passes"), runner::OutcomeOk{}, outputs[2]));

    // show_output is set because the last result passes, and its output is expected in the
    // document too.
    const auto tally = machine_reports::tally_of(results, /*show_output=*/true);
    machine_reports::Recording recording;
    const auto report =
        runner::make_junit_reporter(std::make_unique<machine_reports::RecordingOut>(recording));
    ASSERT_TRUE(report->begin_run(results.size(), std::nullopt).ok());
    for (const auto& result : results)
        ASSERT_TRUE(report->test_finished(result, tally).ok());
    ASSERT_TRUE(report->end_run(tally).ok());

    ScratchDir dir;
    // An empty path means there is no directory to write to, so the test stops here.
    ASSERT_FALSE(dir.path().empty());
    const std::string file = platform::join_path(dir.path(), "report.xml");
    ASSERT_TRUE(platform::write_file(file, recording.text()).ok());

    const auto lint = selftest::run_program("/usr/bin/xmllint", {"--noout", file});
    EXPECT_TRUE(lint.status.success()) << lint.stderr_bytes;
    // xmllint can print warnings and still succeed, so its error output must be empty as well.
    EXPECT_EQ(lint.stderr_bytes, "");

    // With -c, the argument after the script becomes sys.argv[1], the path the script opens.
    const auto python = selftest::run_program("/usr/bin/python3", {"-c", READ_BACK_SCRIPT, file});
    ASSERT_TRUE(python.status.success()) << python.stderr_bytes;
    const auto parsed = nlohmann::json::parse(python.stdout_bytes);

    // The 7 outputs and the one failure with a message make 8 failures; the passing test brings
    // the tests to 9. Attribute values are text, hence to_string.
    EXPECT_EQ(parsed["suite"]["failures"], std::to_string(outputs.size() + 1));
    EXPECT_EQ(parsed["suite"]["tests"], std::to_string(results.size()));
    // Cases keep the order of results: 0 to 6 are the outputs, 7 is the failure with a message and
    // 8 the passing test.
    const auto& cases = parsed["cases"];
    ASSERT_EQ(cases.size(), results.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // These unit names have no "::", so they get the fallback class.
        EXPECT_EQ(cases[i]["classname"], "primer_first_install");
        EXPECT_EQ(cases[i]["name"], names[i]);
        EXPECT_EQ(cases[i]["stdout"], outputs[i]) << "output " << i;
    }
    const auto& with_message = cases[outputs.size()];
    EXPECT_EQ(with_message["classname"], "a");
    EXPECT_EQ(with_message["name"], "b & \"c\" <d>");
    // The message contains a line feed, which a parser would turn into a space if it stood raw in
    // the attribute; it survives because it is written as a reference.
    EXPECT_EQ(with_message["failure"]["message"], message);
    EXPECT_EQ(with_message["failure"]["type"], "assert");
    EXPECT_EQ(with_message["stdout"], outputs[0]);
    EXPECT_EQ(cases.back()["stdout"], outputs[2]);
}

}  // namespace
