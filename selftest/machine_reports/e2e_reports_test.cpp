// The JSON and JUnit reports of real runs: the runner's fixture program and the suite
// itself, their whole output compared with golden files and read back by real parsers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "platform/files/filesystem.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/program_output.hpp"
#include "selftest/support/programs.hpp"
#include "selftest/support/scratch_dir.hpp"

namespace {

// Reports must not depend on the machine the tests run on; the unstable formats are
// unlocked.
const std::vector<platform::EnvEdit> REPORT_ENVIRONMENT = {
    {"TEST_THREADS", std::nullopt},      {"TEST_NOCAPTURE", std::nullopt},
    {"TEST_SHUFFLE", std::nullopt},      {"TEST_SHUFFLE_SEED", std::nullopt},
    {"TEST_BACKTRACE", std::nullopt},    {"TEST_MIN_STACK", std::nullopt},
    {"TEST_TIME_UNIT", std::nullopt},    {"TEST_TIME_INTEGRATION", std::nullopt},
    {"TEST_TIME_DOCTEST", std::nullopt}, {"ALLOW_UNSTABLE_OPTIONS", "1"},
};

// Times and benchmark figures vary from run to run (JUnit times stay: without
// --report-time they are all 0); Windows paths inside JSON strings carry escaped separators.
std::string normalise_report(std::string text) {
    // clang-format off
    static const std::pair<std::regex, const char*> REPLACEMENTS[] = {
        {std::regex(R"re("(exec_time|median|deviation|mib_per_second)": [0-9.]+)re"), R"("$1": <n>)"},
    };
    // clang-format on
    for (const auto& [pattern, marker] : REPLACEMENTS)
        text = std::regex_replace(text, pattern, marker);
    static const std::regex escaped_windows_path(
        R"((selftest|runner|failure|platform|tests)((?:\\\\[\w.]+)+))");
    std::string result;
    auto last = text.cbegin();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), escaped_windows_path);
         it != std::sregex_iterator(); ++it) {
        result.append(last, text.cbegin() + it->position());
        result += std::regex_replace(it->str(), std::regex(R"(\\\\)"), "/");
        last = text.cbegin() + it->position() + it->length();
    }
    result.append(last, text.cend());
    return result;
}

struct Scenario {
    const char* golden;
    const char* program;
    std::vector<std::string> args;
};

class ReportProgram : public ::testing::TestWithParam<Scenario> {};

void expect_json_lines(const std::string& stdout_bytes) {
    std::size_t at = 0;
    while (at < stdout_bytes.size()) {
        const std::size_t end = stdout_bytes.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "unterminated last line";
        const std::string line = stdout_bytes.substr(at, end - at);
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
        at = end + 1;
    }
}

void expect_well_formed_xml(const std::string& document) {
#ifdef _WIN32
    (void)document;
#else
    selftest::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string file = platform::join_path(dir.path(), "report.xml");
    ASSERT_TRUE(platform::write_file(file, document).ok());
    const auto lint = selftest::run_program("/usr/bin/xmllint", {"--noout", file});
    EXPECT_TRUE(lint.status.success()) << lint.stderr_bytes;
#endif
}

TEST_P(ReportProgram, WritesItsGoldenReport) {
    const Scenario& scenario = GetParam();
    const std::string program = selftest::built_program(scenario.program);
    const auto output = selftest::run_program(program, scenario.args, REPORT_ENVIRONMENT);
    const std::string golden = std::string("machine_reports/") + scenario.golden + ".txt";
    selftest::expect_golden(golden, normalise_report(selftest::normalised_result(
                                        output, selftest::Order::AsWritten, program)));
    if (std::string_view(scenario.golden).find("junit") != std::string_view::npos)
        expect_well_formed_xml(output.stdout_bytes);
    else
        expect_json_lines(output.stdout_bytes);
}

std::vector<std::string> unlocked(std::initializer_list<std::string> rest) {
    std::vector<std::string> all = {"-X", "experimental", "--test-threads", "1"};
    all.insert(all.end(), rest);
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    FixtureProgram, ReportProgram,
    ::testing::Values(Scenario{"e2e_json_listing", "runner_fixture_suite",
                               unlocked({"--list", "--format", "json"})},
                      Scenario{"e2e_json_outcomes", "runner_fixture_suite",
                               unlocked({"--format", "json",
                                         "outcome::", "ignored::", "capture::", "docs/"})},
                      Scenario{"e2e_json_show_output_seed_times", "runner_fixture_suite",
                               unlocked({"--format", "json", "--show-output", "--shuffle-seed", "7",
                                         "--report-time", "capture::", "slow::over_unit"})},
                      Scenario{"e2e_json_bench", "runner_fixture_suite",
                               unlocked({"--format", "json", "--bench", "bench::adds_numbers"})},
                      Scenario{"e2e_junit_outcomes", "runner_fixture_suite",
                               unlocked({"--format", "junit", "--show-output",
                                         "outcome::", "ignored::", "capture::", "docs/"})}),
    [](const auto& param_info) { return std::string(param_info.param.golden); });

INSTANTIATE_TEST_SUITE_P(Suite, ReportProgram,
                         ::testing::Values(Scenario{"e2e_suite_json", "primer_first_install",
                                                    unlocked({"--format", "json"})},
                                           Scenario{"e2e_suite_junit", "primer_first_install",
                                                    unlocked({"--format", "junit"})}),
                         [](const auto& param_info) {
                             return std::string(param_info.param.golden);
                         });

}  // namespace
