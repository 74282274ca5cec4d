// The JUnit report, given any test names, failure messages, captured output, times and
// counts, read back by libxml2.
//
// Input (FuzzedDataProvider): the results of a run, in the order they finished, and the
// run's tally.
//
// The report is one line that libxml2 parses; it has one testcase per result that is not
// ignored, in order, whose class name, test name, failure message and output read back as
// the values decoded lossily, with each character XML cannot carry written as the visible
// escape "\u{X}".

#include <fmt/format.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/support/fuzzed_results.hpp"
#include "fuzz/support/property.hpp"
#include "fuzz/support/utf8_reference.hpp"
#include "fuzz/support/white_space.hpp"
#include "runner/report/decimal_form.hpp"
#include "runner/report/junit_report.hpp"
#include "runner/report/reporters.hpp"
#include "selftest/support/write_log.hpp"
#include "text/utf8.hpp"

namespace {

// Inclusive bound, so a run has 0 to 8 results; a run of none must still give a complete document.
constexpr int MAX_RESULTS = 8;
constexpr std::string_view DECLARATION = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// Frees the whole tree. The raw xmlNode pointers used by the checks belong to that tree and are
// valid only while the Document lives.
struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

bool carried_by_xml(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

// What a text reads back as: decoded lossily, each character XML cannot carry written as
// "\u{X}".
std::string read_back_form(std::string_view value) {
    const std::string text = fuzz::reference_lossy_utf8(value);
    std::string form;
    std::size_t at = 0;
    while (at < text.size()) {
        const text::CodePoint point = text::code_point_at(text, at);
        if (carried_by_xml(point.value))
            form.append(text, at, point.length);
        else
            form += "\\u{" + fmt::format("{:x}", static_cast<std::uint32_t>(point.value)) + "}";
        at += point.length;
    }
    return form;
}

// Splits a test's name into class and test name by the kind of test. The name is decoded before it
// is split, and escapes are applied later, by check_testcase.
runner::JunitNames expected_names(const runner::TestDescriptor& test) {
    const std::string name = fuzz::reference_lossy_utf8(test.name);
    switch (test.kind) {
        case runner::TestKind::Integration:
            return {"integration", name};
        case runner::TestKind::Unit: {
            // The last separator counts: "a::b::c" gives class "a::b" and test "c". A name without
            // one goes to the top-level class.
            const std::size_t last = name.rfind("::");
            if (last == std::string::npos)
                return {std::string(runner::UNIT_TOP_LEVEL_CLASS), name};
            return {name.substr(0, last), name.substr(last + 2)};
        }
        case runner::TestKind::Doc: {
            // The first dash counts: "a.rs - f - g" gives class "a.rs" and test "f - g". White
            // space is trimmed from both parts, and from the whole name when there is no dash.
            const std::size_t dash = name.find(" - ");
            if (dash == std::string::npos)
                return {"doc", fuzz::trim_white_space(name)};
            return {fuzz::trim_white_space(name.substr(0, dash)),
                    fuzz::trim_white_space(name.substr(dash + 3))};
        }
        case runner::TestKind::Unknown:
            break;
    }
    return {"unknown", name};
}

// Keeps a missing attribute (nullopt) apart from an empty one, which the check that a failure has
// no message depends on. xmlGetProp returns a copy that the caller must free, so the text is
// copied out first.
std::optional<std::string> attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// Gathers the text of the whole element, so output that is split over several text or CDATA
// sections reads back as one string.
std::string content(xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    std::string text = value == nullptr ? "" : reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

// Accepts null, so a missing root element fails the caller's check instead of being dereferenced.
bool named(const xmlNode* node, std::string_view name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           name == reinterpret_cast<const char*>(node->name);
}

std::vector<xmlNode*> element_children(xmlNode* node) {
    std::vector<xmlNode*> children;
    for (xmlNode* child = node->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            children.push_back(child);
    return children;
}

// A time attribute: plain decimal that reads back as the seconds, or the names of the
// values that are not numbers.
void check_time(const std::optional<std::string>& time, double seconds) {
    fuzz::expect(time.has_value(), "a testcase has a time");
    // NaN equals nothing, itself included, so these values are compared by name. The JSON report
    // writes null for them instead.
    if (!std::isfinite(seconds)) {
        fuzz::expect(*time == (std::isnan(seconds) ? "NaN"
                               : seconds < 0       ? "-inf"
                                                   : "inf"),
                     "a time that is no number is named");
        return;
    }
    fuzz::expect(time->find_first_not_of("-.0123456789") == std::string::npos,
                 "a time is plain decimal");
    fuzz::expect(std::strtod(time->c_str(), nullptr) == seconds, "a time reads back the same");
}

void check_output(xmlNode* system_out, const std::string& output) {
    fuzz::expect(named(system_out, "system-out"), "output stands in system-out");
    fuzz::expect(content(system_out) == read_back_form(output),
                 "output reads back as the captured text");
}

// Expects a result that is not ignored; check_suite skips the others. Benchmarks and passes return
// early, so everything from the "failure" check on deals with failed outcomes.
void check_testcase(xmlNode* testcase, const runner::FinishedTest& result, bool show_output) {
    fuzz::expect(named(testcase, "testcase"), "each result is a testcase");
    const runner::JunitNames names = expected_names(result.descriptor);
    const bool bench = std::holds_alternative<runner::OutcomeBenchmarked>(result.outcome);
    // The "benchmark::" prefix is added after escaping. Comparing the optional with a string also
    // fails when the attribute is missing.
    fuzz::expect(attribute(testcase, "classname") ==
                     (bench ? "benchmark::" : "") + read_back_form(names.class_name),
                 "the class name reads back");
    fuzz::expect(attribute(testcase, "name") == read_back_form(names.test_name),
                 "the test name reads back");
    const std::vector<xmlNode*> children = element_children(testcase);
    if (const auto* measured = std::get_if<runner::OutcomeBenchmarked>(&result.outcome)) {
        // A benchmark's time is the sum from its summary, not exec_time, and its captured output
        // is not shown.
        check_time(attribute(testcase, "time"), measured->summary.sum);
        fuzz::expect(children.empty(), "a benchmark has no children");
        return;
    }
    // A result without a measured time is reported as taking 0 seconds.
    check_time(attribute(testcase, "time"),
               runner::duration_seconds(result.exec_time.value_or(std::chrono::nanoseconds(0))));
    const bool has_output = !result.captured_output.empty();
    if (std::holds_alternative<runner::OutcomeOk>(result.outcome)) {
        if (!has_output || !show_output) {
            fuzz::expect(children.empty(), "a pass shows no output unless asked");
            return;
        }
        fuzz::expect(children.size() == 1, "a pass shows its output when asked");
        check_output(children[0], result.captured_output);
        return;
    }
    fuzz::expect(!children.empty() && named(children[0], "failure"), "a failure is marked");
    const bool timed_out = std::holds_alternative<runner::OutcomeTimeLimitExceeded>(result.outcome);
    // Only an exceeded time limit is a "timeout"; the other failures, with or without a message,
    // are "assert".
    fuzz::expect(attribute(children[0], "type") == (timed_out ? "timeout" : "assert"),
                 "the failure has its type");
    if (const auto* failed = std::get_if<runner::OutcomeFailedWithMessage>(&result.outcome)) {
        // An XML parser turns a raw tab or line feed in an attribute into a space, so an exact
        // match requires these to be written as character references.
        fuzz::expect(attribute(children[0], "message") == read_back_form(failed->message),
                     "the failure message reads back");
    } else {
        fuzz::expect(!attribute(children[0], "message"), "only a message failure has one");
    }
    // A timed-out test gets no output section even when output was captured.
    if (timed_out || !has_output) {
        fuzz::expect(children.size() == 1, "no output section without output to show");
        return;
    }
    fuzz::expect(children.size() == 2, "a failure shows its output");
    check_output(children[1], result.captured_output);
}

void check_suite(xmlNode* suite, const runner::RunTally& tally,
                 const std::vector<runner::FinishedTest>& results) {
    fuzz::expect(named(suite, "testsuite"), "one testsuite");
    fuzz::expect(attribute(suite, "failures") == std::to_string(tally.failed) &&
                     attribute(suite, "tests") == std::to_string(tally.total) &&
                     attribute(suite, "skipped") == std::to_string(tally.ignored),
                 "the suite carries the tally");
    // Both lists are walked together, but `at` moves only for results that are not ignored.
    const std::vector<xmlNode*> children = element_children(suite);
    std::size_t at = 0;
    for (const runner::FinishedTest& result : results) {
        if (std::holds_alternative<runner::OutcomeIgnored>(result.outcome))
            continue;
        fuzz::expect(at < children.size(), "every result that ran has a testcase");
        check_testcase(children[at++], result, tally.show_output);
    }
    // With five results of which two are ignored, `at` ends at 3 and the suite must have five
    // children. The count is tested first, which keeps the two index accesses in range.
    fuzz::expect(children.size() == at + 2 && named(children[at], "system-out") &&
                     named(children[at + 1], "system-err"),
                 "the testcases, then the suite's empty output elements");
}

}  // namespace

// Sets up libxml2's global state once, before the first input is run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    return 0;
}

// Draws the results and then the tally, plays them to the report as begin_run, test_finished and
// end_run, and parses what was written. The same tally goes to every call, so the suite's counts
// are compared with it and not with the results drawn.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    fuzz::FuzzedResults fuzzed(provider);
    std::vector<runner::FinishedTest> results;
    const int count = provider.ConsumeIntegralInRange(0, MAX_RESULTS);
    for (int i = 0; i < count; ++i)
        results.push_back(fuzzed.finished(static_cast<runner::TestId>(i)));
    const runner::RunTally tally = fuzzed.tally();

    std::vector<std::string> writes;
    const auto report = runner::make_junit_reporter(
        runner::make_plain_out(std::make_unique<selftest::WriteLog>(writes)));
    fuzz::expect(report->begin_run(results.size(), std::nullopt).ok(), "written");
    for (const runner::FinishedTest& result : results)
        fuzz::expect(report->test_finished(result, tally).ok(), "recorded");
    const auto passed = report->end_run(tally);
    fuzz::expect(passed.ok() && passed.value() == (tally.failed == 0),
                 "the run passed when nothing failed");

    // Unlike the JSON lines, this report may arrive in several writes, so the pieces are joined
    // before anything is checked.
    std::string document;
    for (const std::string& piece : writes)
        document += piece;
    fuzz::expect(document.starts_with(DECLARATION), "the document starts with its declaration");
    // The first line feed must be the final byte. Line feeds in names, messages and output must
    // therefore be written as character references, which the parser turns back into the original
    // characters.
    fuzz::expect(document.find('\n') == document.size() - 1, "the document is one line");
    // Without a recovery option, malformed input yields null, which the next check catches. The
    // flags forbid network access and silence libxml2's own messages. The file name is just a
    // label, and the encoding comes from the declaration.
    const Document parsed(xmlReadMemory(document.data(), static_cast<int>(document.size()),
                                        "junit.xml", nullptr,
                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    fuzz::expect(parsed != nullptr, "the document is well-formed XML");
    xmlNode* root = xmlDocGetRootElement(parsed.get());
    fuzz::expect(named(root, "testsuites"), "the root is testsuites");
    const std::vector<xmlNode*> suites = element_children(root);
    // Must hold before suites[0] is read.
    fuzz::expect(suites.size() == 1, "one testsuite");
    check_suite(suites[0], tally, results);
    return 0;
}
