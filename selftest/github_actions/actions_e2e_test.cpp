// The suite on GitHub Actions, against a stand-in whose output holds workflow commands:
// what it writes in every format, byte for byte, with and without GITHUB_ACTIONS; that
// no command of the tool's reaches the runner; and the bounds on a flood.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/filesystem.hpp"
#include "runner/github_actions/failure_text.hpp"
#include "runner/github_actions/job_summary.hpp"
#include "selftest/suite/suite_run.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/program_output.hpp"
#include "selftest/support/programs.hpp"
#include "selftest/support/scratch_dir.hpp"

namespace {

// The names the Actions runner knows as commands; "##[" before one starts the older form
// anywhere on a line.
const std::vector<std::string> RUNNER_COMMANDS = {
    "error",      "warning",  "notice",      "debug",          "group",
    "endgroup",   "add-mask", "add-matcher", "remove-matcher", "save-state",
    "set-output", "set-env",  "add-path",    "echo",           "stop-commands",
};

// The commands the Actions runner would act on in `text`, one stream, in order, read as it
// reads them: each line (a line feed, a carriage return or both end one) with its leading
// white space trimmed, "::name ...::data" at its start, or "##[name ...]" anywhere in it;
// after "::stop-commands::T" nothing but the line "::T::", which resumes ("resume").
std::vector<std::string> commands_acted_on(const std::string& text, bool older_form) {
    std::vector<std::string> acted;
    std::optional<std::string> stopped_by;
    std::string line;
    auto read_line = [&] {
        std::string_view trimmed(line);
        while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t'))
            trimmed.remove_prefix(1);
        if (stopped_by) {
            if (trimmed == "::" + *stopped_by + "::") {
                acted.push_back("resume");
                stopped_by.reset();
            }
            return;
        }
        if (trimmed.starts_with("::")) {
            const std::size_t data = trimmed.find("::", 2);
            if (data != std::string_view::npos) {
                std::string info(trimmed.substr(2, data - 2));
                std::string name = info.substr(0, info.find(' '));
                if (std::find(RUNNER_COMMANDS.begin(), RUNNER_COMMANDS.end(), name) !=
                    RUNNER_COMMANDS.end()) {
                    acted.push_back(name);
                    if (name == "stop-commands")
                        stopped_by = std::string(trimmed.substr(data + 2));
                    return;
                }
            }
        }
        if (!older_form)
            return;
        for (std::size_t at = trimmed.find("##["); at != std::string_view::npos;
             at = trimmed.find("##[", at + 3)) {
            const std::string_view rest = trimmed.substr(at + 3);
            const std::string name(rest.substr(0, rest.find_first_of(" ]")));
            if (rest.find(']') != std::string_view::npos &&
                std::find(RUNNER_COMMANDS.begin(), RUNNER_COMMANDS.end(), name) !=
                    RUNNER_COMMANDS.end()) {
                acted.push_back("older " + name);
                return;
            }
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            read_line();
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        line += c;
    }
    if (!line.empty())
        read_line();
    return acted;
}

using Commands = std::vector<std::string>;

TEST(RunnerModel, ActsOnWhatTheRunnerWouldActOn) {
    EXPECT_EQ(commands_acted_on("x\n  ::error::a\r::add-mask::b\n::nope::c\n##[warning]d\n", true),
              (Commands{"error", "add-mask", "older warning"}));
    EXPECT_EQ(
        commands_acted_on("::stop-commands::t\n::error::a\n##[error]b\n::t::\n::group::g\n", true),
        (Commands{"stop-commands", "resume", "group"}));
}

struct Format {
    const char* name;
    std::vector<std::string> args;
};

const Format FORMATS[] = {
    {"pretty", {}},
    {"terse", {"-q"}},
    {"json", {"-X", "experimental", "--format", "json"}},
    {"junit", {"-X", "experimental", "--format", "junit"}},
};

// The tool's commands in every failure excerpt; one thread, so the order is the table's.
selftest::SuiteRun run_suite(const Format& format, std::vector<platform::EnvEdit> env,
                             std::vector<std::string> more_args = {}) {
    std::vector<std::string> args = {"--test-threads", "1"};
    args.insert(args.end(), format.args.begin(), format.args.end());
    args.insert(args.end(), more_args.begin(), more_args.end());
    env.push_back({"ZORBEL_STANDIN_FAULT", "workflow-commands"});
    env.push_back({"ALLOW_UNSTABLE_OPTIONS", "1"});
    env.push_back({"TEST_BACKTRACE", std::nullopt});
    return selftest::run_suite(args, std::move(env));
}

std::vector<platform::EnvEdit> on_actions(const std::string& summary_file) {
    return {{"GITHUB_ACTIONS", "true"},
            {"GITHUB_WORKSPACE", "/home/runner/work/p/p"},
            {"GITHUB_STEP_SUMMARY", summary_file}};
}

std::string normalised(const std::string& text) {
    std::string result = selftest::normalise_text(text);
    // clang-format off
    static const std::pair<std::regex, const char*> REPLACEMENTS[] = {
        {std::regex("[0-9a-f]{32}"), "<token>"},
        {std::regex(R"(tests\\\\?primer_first_install)"), "tests/primer_first_install"},
        {std::regex(R"("exec_time": [0-9.]+)"), R"("exec_time": <n>)"},
        {std::regex(R"(finished in \d+\.\d+s)"), "finished in <time>"},
    };
    // clang-format on
    for (const auto& [pattern, marker] : REPLACEMENTS)
        result = std::regex_replace(result, pattern, marker);
    return result;
}

std::string described(const selftest::SuiteRun& run) {
    return "--- exit status: " + std::to_string(run.output.status.code.value_or(9999)) +
           "\n--- stdout:\n" + normalised(run.output.stdout_bytes) + "--- stderr:\n" +
           normalised(run.output.stderr_bytes);
}

// Every format on GitHub Actions, byte for byte; the four runs append four sections to one
// summary file. The tool's commands reach the runner from none of them: on standard output
// only the suite's folds and guards are acted on, on standard error only its annotations.
TEST(OnGitHubActions, EveryFormatWritesItsAnnotationsFoldsAndSummary) {
    selftest::ScratchDir dir;
    const std::string summary = dir.file("step_summary.md");
    for (const Format& format : FORMATS) {
        SCOPED_TRACE(format.name);
        const auto run = run_suite(format, on_actions(summary));
        EXPECT_EQ(run.leftovers, std::vector<std::string>{});
        selftest::expect_golden(std::string("github_actions/e2e/") + format.name + ".txt",
                                described(run));

        const bool console =
            format.name == std::string("pretty") || format.name == std::string("terse");
        const Commands guarded_block = {"group", "stop-commands", "resume", "endgroup"};
        Commands expected_stdout;
        for (int failure = 0; console && failure < 3; ++failure)
            expected_stdout.insert(expected_stdout.end(), guarded_block.begin(),
                                   guarded_block.end());
        // The documents on standard output are what they are without Actions: they hold the
        // tool's text inside strings and attributes, where no line starts a command.
        EXPECT_EQ(commands_acted_on(run.output.stdout_bytes, console), expected_stdout);
        EXPECT_EQ(commands_acted_on(run.output.stderr_bytes, true),
                  (Commands{"error", "error", "error"}));
    }
    const auto written = platform::read_file(summary);
    ASSERT_TRUE(written.ok());
    selftest::expect_golden("github_actions/e2e/step_summary.md", normalised(written.value()));
}

// Without GITHUB_ACTIONS (or with any value but "true") nothing of it is written; the JSON
// and JUnit documents are the same bytes either way.
TEST(OnGitHubActions, OtherwiseNothingChangesAndDocumentsNeverDo) {
    selftest::ScratchDir dir;
    for (const Format& format : FORMATS) {
        SCOPED_TRACE(format.name);
        const auto plain = run_suite(format, {});
        selftest::expect_golden(
            std::string("github_actions/e2e/without-actions-") + format.name + ".txt",
            described(plain));
        const auto other_value = run_suite(
            format, {{"GITHUB_ACTIONS", "TRUE"}, {"GITHUB_STEP_SUMMARY", dir.file("s.md")}});
        EXPECT_EQ(described(other_value), described(plain));
        EXPECT_FALSE(platform::path_exists(dir.file("s.md")));
        if (format.name == std::string("json") || format.name == std::string("junit")) {
            const auto actions = run_suite(format, on_actions(dir.file("s2.md")));
            EXPECT_EQ(normalised(actions.output.stdout_bytes),
                      normalised(plain.output.stdout_bytes));
        }
    }
}

// With --no-capture a failure report goes straight to standard error, quoting the tool's
// output there: each report stands between a stop and its resume.
TEST(OnGitHubActions, UncapturedFailureReportsAreGuardedToo) {
    selftest::ScratchDir dir;
    const auto run = run_suite(FORMATS[0], on_actions(dir.file("s.md")), {"--no-capture"});
    Commands expected;
    for (int failure = 0; failure < 3; ++failure)
        expected.insert(expected.end(), {"stop-commands", "resume", "error"});
    EXPECT_EQ(commands_acted_on(run.output.stderr_bytes, true), expected)
        << run.output.stderr_bytes;
    EXPECT_EQ(commands_acted_on(run.output.stdout_bytes, true), Commands{});
}

// A tool printing without end (64 MiB, where its output is cut) still gives annotations of
// a bounded size and a summary within its bound.
TEST(OnGitHubActions, AFloodGivesBoundedAnnotationsAndSummary) {
    selftest::ScratchDir dir;
    const std::string summary = dir.file("s.md");
    std::vector<platform::EnvEdit> env = on_actions(summary);
    env.push_back({"ZORBEL_STANDIN_FAULT", "endless-output"});
    const auto run = selftest::run_suite(
        {"--exact", "first_install_emits_primer_and_writes_sentinel"}, std::move(env));
    EXPECT_EQ(run.output.status.code, 101u);
    std::istringstream lines(run.output.stderr_bytes);
    std::size_t annotations = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("::error "))
            continue;
        ++annotations;
        EXPECT_LE(line.size(), runner::github_actions::SHOWN_MESSAGE_BYTES * 3 + 256);
        EXPECT_NE(line.find("more bytes]"), std::string::npos);
    }
    EXPECT_EQ(annotations, 1u);
    const auto written = platform::read_file(summary);
    ASSERT_TRUE(written.ok());
    EXPECT_LE(written.value().size(), runner::github_actions::SECTION_LIMIT);
    EXPECT_NE(
        written.value().find("<details><summary>first_install_emits_primer_and_writes_sentinel"),
        std::string::npos);
}

}  // namespace
