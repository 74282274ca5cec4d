/*
 * Runs the suite executable as a child process and reduces its report to text that compares equal
 * from one run to the next. Callers usually take the result of run_suite to describe_run, which
 * decodes the raw bytes, has normalise_report replace or reorder the varying parts, then appends
 * the exit status and standard error. listed_tests uses the same launcher but parses the raw
 * listing. Nothing is shared between calls except constant patterns, and every run gets its own
 * temporary directory.
 */
#include "selftest/suite/suite_run.hpp"

#include <gtest/gtest.h>

#include "selftest/suite/utf8_path.hpp"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "selftest/support/programs.hpp"
#include "tests/home_fixture.hpp"
#include "text/utf8.hpp"

namespace selftest {
namespace {

const std::string BACKTRACE_NOTE =
    "note: run with `TEST_BACKTRACE=1` environment variable to display a backtrace";

// A final newline adds no empty last line, and a '\r' before the newline stays in the line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

bool is_result_line(const std::string& line) {
    return line.starts_with("test ") &&
           (line.ends_with(" ... ok") || line.ends_with(" ... FAILED"));
}

// Sorts each run of consecutive result lines, and the "---- name stdout ----" sections of
// the failures block, which both follow completion order.
std::vector<std::string> order_completion_dependent_parts(std::vector<std::string> lines) {
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t end = i;
        while (end < lines.size() && is_result_line(lines[end]))
            ++end;
        std::sort(lines.begin() + static_cast<std::ptrdiff_t>(i),
                  lines.begin() + static_cast<std::ptrdiff_t>(end));
        // A line that starts no run must still advance the index, or the loop would never end.
        // With a header at 0 and results at 1 and 2, i goes 0, 1, 3.
        i = end == i ? i + 1 : end;
    }
    const auto first = std::find(lines.begin(), lines.end(), "failures:");
    if (first == lines.end())
        return lines;
    // The first "failures:" heads the captured output and the second the list of names. Without a
    // second, the sections extend to the end of the report and the last insert adds nothing.
    const auto second = std::find(first + 1, lines.end(), "failures:");
    std::vector<std::vector<std::string>> sections;
    for (auto it = first + 1; it != second; ++it) {
        if (it->starts_with("---- "))
            sections.emplace_back();
        if (!sections.empty())
            sections.back().push_back(*it);
    }
    // Blank lines between sections are not part of either.
    for (auto& section : sections)
        while (!section.empty() && section.back().empty())
            section.pop_back();
    std::sort(sections.begin(), sections.end());
    std::vector<std::string> ordered(lines.begin(), first + 1);
    // Lines between the heading and the first section are not kept, so this puts back one blank
    // line, as the loop does after each section.
    ordered.push_back("");
    for (const auto& section : sections) {
        ordered.insert(ordered.end(), section.begin(), section.end());
        ordered.push_back("");
    }
    ordered.insert(ordered.end(), second, lines.end());
    return ordered;
}

}  // namespace

SuiteRun run_suite(const std::vector<std::string>& args, std::vector<platform::EnvEdit> env_edits,
                   std::string program, std::optional<std::chrono::milliseconds> engine_deadline) {
    if (program.empty())
        program = built_program("primer_first_install");
    auto scratch = suite::TempHome::create();
    if (!scratch.ok()) {
        ADD_FAILURE() << "cannot create a temporary directory";
        return {};
    }
    const std::string& temp = scratch.value().path();
    // Inserted at the front so that a caller's own TMPDIR, TMP or TEMP comes later in the list
    // than these defaults.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        env_edits.insert(env_edits.begin(), {name, temp});

    SuiteRun run;
    run.output = run_program(program, args, env_edits, {}, engine_deadline);
    // Must be read while `scratch` is alive. Only top-level names are recorded, since the
    // directory's full path differs between runs.
    for (const auto& entry : std::filesystem::directory_iterator(selftest::to_path(temp)))
        run.leftovers.push_back(selftest::from_path(entry.path().filename()));
    return run;
}

std::vector<std::string> listed_tests() {
    static const std::regex listed_line(R"(^(\S+): test\r?$)");
    std::vector<std::string> names;
    for (const std::string& line : split_lines(run_suite({"--list"}, {}).output.stdout_bytes)) {
        std::smatch match;
        if (std::regex_match(line, match, listed_line))
            names.push_back(match[1]);
    }
    return names;
}

std::string normalise_report(const std::string& report) {
    std::string text =
        std::regex_replace(report, std::regex(R"(thread '([^']*)' \(\d+\))"), "thread '$1' (ID)");
    text = std::regex_replace(text, std::regex(R"(finished in \d+\.\d+s)"), "finished in TIME");
    text = std::regex_replace(text, std::regex(R"(tests\\primer_first_install\.cpp)"),
                              "tests/primer_first_install.cpp");
    std::vector<std::string> lines;
    std::size_t notes = 0;
    for (std::string& line : split_lines(text)) {
        if (line == BACKTRACE_NOTE) {
            ++notes;
        } else {
            lines.push_back(std::move(line));
        }
    }
    std::string normalised;
    for (const std::string& line : order_completion_dependent_parts(std::move(lines)))
        normalised += line + "\n";
    const bool any_failure = report.find(" panicked at ") != std::string::npos;
    // One note is expected however many tests panicked, and none without a panic: two failures
    // with one note give "1 (as expected)", two notes give "2 (WRONG)".
    normalised += "--- backtrace notes: " + std::to_string(notes) +
                  (notes == (any_failure ? 1u : 0u) ? " (as expected)\n" : " (WRONG)\n");
    return normalised;
}

std::string describe_run(const SuiteRun& run) {
    std::string text = normalise_report(text::decode_utf8_lossy(run.output.stdout_bytes));
    // 9999 stands for a run that ended without an exit code.
    text += "--- exit status: " + std::to_string(run.output.status.code.value_or(9999)) + "\n";
    if (!run.output.stderr_bytes.empty())
        text += "--- stderr:\n" + text::decode_utf8_lossy(run.output.stderr_bytes);
    return text;
}

}  // namespace selftest
