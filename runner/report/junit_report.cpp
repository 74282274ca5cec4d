/*
 * Collects the results of a run and renders them as one JUnit XML document when it ends. The
 * target set by the factory decides what happens earlier: on the console begin_run sends out the
 * XML declaration, while for a driver file nothing is written before end_run. For the driver file
 * test_started also notes a start time, which test_finished turns into a duration. test_finished
 * stores each result, and end_run writes them in the order they finished, with the totals taken
 * from the tally. On the console begin_run has to come first, or the document lacks its
 * declaration.
 */
#include "runner/report/junit_report.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "runner/report/decimal_form.hpp"
#include "runner/report/reporters.hpp"
#include "runner/report/xml_escape.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace runner {
namespace {

// The report on standard output follows the console's rules; the one a test driver reads
// from a file has what its reader needs: every test's measured time, always with a decimal
// point (a time without one is read as milliseconds), and the whole document written at
// once at the end, so that the file is never half a document.
enum class JunitTarget { Console, DriverFile };

class JunitReporter final : public Reporter {
  public:
    JunitReporter(std::unique_ptr<ReportOutput> out, JunitTarget target)
        : out_(std::move(out)), target_(target) {}

    // Listings never use this style.
    IoResult<void> begin_listing() override { return {}; }
    IoResult<void> list_entry(const TestDescriptor&, std::string_view) override { return {}; }
    IoResult<void> end_listing(const ListingCounts&) override { return {}; }

    IoResult<void> begin_run(std::size_t test_count, std::optional<std::uint64_t> seed) override;
    IoResult<void> test_started(const TestDescriptor& test) override;
    IoResult<void> test_running_long(const TestDescriptor&) override { return {}; }
    IoResult<void> test_finished(const FinishedTest& test, const RunTally& tally) override;
    IoResult<bool> end_run(const RunTally& tally) override;

  private:
    // A copy of what test_finished was given, since the rendering happens only in end_run.
    // Captured output therefore stays in memory for the whole run.
    struct Result {
        TestDescriptor descriptor;
        TestOutcome outcome;
        std::chrono::nanoseconds duration;
        std::string captured_output;
    };

    std::string time_text(const Result& result) const;

    std::unique_ptr<ReportOutput> out_;
    JunitTarget target_;
    std::vector<Result> results_;
    // Start of each running test, for the driver file's times.
    std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> started_;
};

constexpr std::string_view XML_DECLARATION = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// Splits at the last "::", so the class keeps the full path: "a::b::c" gives class "a::b" and test
// "c". The 2 skips the separator itself.
JunitNames unit_names(const std::string& name) {
    const std::size_t last = name.rfind("::");
    if (last == std::string::npos)
        return {std::string(UNIT_TOP_LEVEL_CLASS), name};
    return {name.substr(0, last), name.substr(last + 2)};
}

// Splits at the first " - ", so later ones stay in the test name: "src/a.md - part - two" gives
// class "src/a.md" and test "part - two". The 3 is the separator's length.
JunitNames doc_names(const std::string& name) {
    const std::size_t dash = name.find(" - ");
    // A name without the separator still needs a class; its whole text names the test.
    if (dash == std::string::npos)
        return {"doc", std::string(text::trim_white_space(name))};
    return {std::string(text::trim_white_space(std::string_view(name).substr(0, dash))),
            std::string(text::trim_white_space(std::string_view(name).substr(dash + 3)))};
}

// Leaves the tag open after the time attribute: the caller must add "/>" or ">" with content and a
// closing tag. The names are escaped here, but the prefix and the time go in as they are, so they
// must hold nothing that needs escaping.
void append_testcase_open(std::string& doc, std::string_view class_prefix, const JunitNames& names,
                          std::string_view time) {
    doc += "<testcase classname=\"";
    doc += class_prefix;
    doc += xml_attribute_escape(names.class_name);
    doc += "\" name=\"";
    doc += xml_attribute_escape(names.test_name);
    doc += "\" time=\"";
    doc += time;
    doc += '"';
}

// Output is element content, so it goes through cdata_output_section and not through the attribute
// escape used for names.
void append_system_out(std::string& doc, std::string_view output) {
    doc += "<system-out>";
    doc += cdata_output_section(output);
    doc += "</system-out>";
}

IoResult<void> JunitReporter::begin_run(std::size_t, std::optional<std::uint64_t>) {
    // The declaration is put at the head of the document in end_run instead.
    if (target_ == JunitTarget::DriverFile)
        return {};
    PLATFORM_TRY(out_->write(XML_DECLARATION));
    // Output of uncaptured tests must land after the declaration, not before it.
    return out_->flush();
}

IoResult<void> JunitReporter::test_started(const TestDescriptor& test) {
    // A name that starts again replaces its earlier start time; a plain insert would keep the old
    // one. The steady clock keeps durations right when the system time is changed during the run.
    if (target_ == JunitTarget::DriverFile)
        started_.insert_or_assign(std::string(test.name), std::chrono::steady_clock::now());
    return {};
}

IoResult<void> JunitReporter::test_finished(const FinishedTest& test, const RunTally&) {
    // The runner's own time is the fallback, or zero when it measured none. For the driver file
    // the time since test_started replaces it, unless the test has no recorded start.
    std::chrono::nanoseconds duration = test.exec_time.value_or(std::chrono::nanoseconds::zero());
    if (target_ == JunitTarget::DriverFile) {
        if (const auto start = started_.find(test.descriptor.name); start != started_.end()) {
            duration = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now() - start->second);
            // Removing the entry leaves only running tests in the map and keeps a second result of
            // the same name from reusing an old start.
            started_.erase(start);
        }
    }
    results_.push_back({test.descriptor, test.outcome, duration, test.captured_output});
    return {};
}

// A duration of 2 s is "2" on the console and "2.0" in the driver file; 0.25 s is "0.25" in both.
std::string JunitReporter::time_text(const Result& result) const {
    std::string time = seconds_decimal(result.duration);
    if (target_ == JunitTarget::DriverFile && time.find('.') == std::string::npos)
        time += ".0";
    return time;
}

IoResult<bool> JunitReporter::end_run(const RunTally& tally) {
    std::string doc;
    // On the console the declaration went out in begin_run, and a second one would make the XML
    // malformed.
    if (target_ == JunitTarget::DriverFile)
        doc = XML_DECLARATION;
    doc += "<testsuites>";
    doc += "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
           std::to_string(tally.failed) + "\" tests=\"" + std::to_string(tally.total) +
           "\" skipped=\"" + std::to_string(tally.ignored) + "\" >";
    for (const Result& result : results_) {
        const JunitNames names = junit_names(result.descriptor);
        const std::string time = time_text(result);
        // As the branches read fields that only some outcome types have, they are chosen at
        // compile time, one instance for each type.
        std::visit(
            [&](const auto& outcome) {
                using Outcome = std::decay_t<decltype(outcome)>;
                if constexpr (std::is_same_v<Outcome, OutcomeOk>) {
                    append_testcase_open(doc, "", names, time);
                    if (result.captured_output.empty() || !tally.show_output) {
                        doc += "/>";
                        // Leaves only the lambda; the loop goes on with the next result.
                        return;
                    }
                    doc += '>';
                    append_system_out(doc, result.captured_output);
                    doc += "</testcase>";
                } else if constexpr (std::is_same_v<Outcome, OutcomeFailed> ||
                                     std::is_same_v<Outcome, OutcomeFailedWithMessage>) {
                    append_testcase_open(doc, "", names, time);
                    doc += '>';
                    if constexpr (std::is_same_v<Outcome, OutcomeFailedWithMessage>)
                        doc += "<failure message=\"" + xml_attribute_escape(outcome.message) +
                               "\" type=\"assert\"/>";
                    else
                        doc += "<failure type=\"assert\"/>";
                    if (!result.captured_output.empty())
                        append_system_out(doc, result.captured_output);
                    doc += "</testcase>";
                } else if constexpr (std::is_same_v<Outcome, OutcomeTimeLimitExceeded>) {
                    append_testcase_open(doc, "", names, time);
                    doc += "><failure type=\"timeout\"/></testcase>";
                } else if constexpr (std::is_same_v<Outcome, OutcomeBenchmarked>) {
                    // The prefix sets benchmarks apart from tests of the same class: "integration"
                    // becomes "benchmark::integration".
                    append_testcase_open(doc, "benchmark::", names,
                                         shortest_decimal(outcome.summary.sum));
                    doc += " />";
                }
                // Ignored tests count in the totals but get no testcase.
            },
            result.outcome);
    }
    doc += "<system-out/><system-err/></testsuite></testsuites>\n";
    // Cleared before the writes, so even after a failed write no results are left over for a later
    // run.
    results_.clear();
    PLATFORM_TRY(out_->write(doc));
    PLATFORM_TRY(out_->flush());
    return tally.failed == 0;
}

}  // namespace

// The name is decoded before it is split, so both parts are valid UTF-8 for the XML whatever the
// kind. Integration and unknown tests keep their whole name under a fixed class.
JunitNames junit_names(const TestDescriptor& test) {
    std::string name = text::decode_utf8_lossy(test.name);
    switch (test.kind) {
        case TestKind::Integration:
            return {"integration", std::move(name)};
        case TestKind::Unit:
            return unit_names(name);
        case TestKind::Doc:
            return doc_names(name);
        // Leaves the switch for the common return below. Without a default label, compilers that
        // check enum switches can point out a kind added later.
        case TestKind::Unknown:
            break;
    }
    return {"unknown", std::move(name)};
}

std::unique_ptr<Reporter> make_junit_reporter(std::unique_ptr<ReportOutput> out) {
    return std::make_unique<JunitReporter>(std::move(out), JunitTarget::Console);
}

std::unique_ptr<Reporter> make_junit_file_reporter(std::unique_ptr<ReportOutput> out) {
    return std::make_unique<JunitReporter>(std::move(out), JunitTarget::DriverFile);
}

}  // namespace runner
