// The suite against the stand-in in its hostile modes, with a short time limit: a tool that
// never ends or never stops printing fails its test with a message that says what happened
// and shows what the tool printed; a tool that answers and leaves a helper running or parts
// of its home locked down passes. Either way the run leaves nothing behind.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <sstream>

#include "selftest/suite/suite_run.hpp"
#include "selftest/support/golden.hpp"
#include "standin/fault_mode.hpp"
#include "tests/tool_limits.hpp"

namespace {

const std::vector<std::string> ONE_TEST = {"--exact",
                                           "first_install_emits_primer_and_writes_sentinel"};

// How many bytes were read past the output limit depends on how the reads split the stream,
// so a count that covers at least the rest of the limit reads as "N" (any other stays).
std::string with_stable_byte_counts(const std::string& description) {
    const std::regex count(R"(\[\.\.\. (\d+) more bytes\])");
    std::string stable;
    auto last = description.cbegin();
    for (std::sregex_iterator it(description.begin(), description.end(), count), end; it != end;
         ++it) {
        stable.append(last, (*it)[0].first);
        const bool past_limit =
            std::stoull((*it)[1].str()) > suite::TOOL_OUTPUT_LIMIT - suite::SHOWN_OUTPUT_BYTES;
        stable += past_limit ? "[... N more bytes]" : it->str();
        last = (*it)[0].second;
    }
    stable.append(last, description.cend());
    return stable;
}

class SuiteAgainstHostileTool : public ::testing::TestWithParam<standin::FaultModeName> {};

TEST_P(SuiteAgainstHostileTool, EndsWithinTheLimitsAndLeavesNothingBehind) {
    const std::string mode(GetParam().name);
    // A short limit keeps the modes that never end fast; the flood needs the time to reach
    // the output limit, which takes a while through Wine's pipes.
    const std::string timeout = mode == "endless-output" ? "300" : "1";
    const auto run = selftest::run_suite(
        ONE_TEST, {{"ZORBEL_STANDIN_FAULT", mode}, {"PRIMER_TOOL_TIMEOUT", timeout}});
    EXPECT_EQ(run.leftovers, std::vector<std::string>{});
    selftest::expect_golden("child_limits/" + mode + ".txt",
                            with_stable_byte_counts(selftest::describe_run(run)));
}

INSTANTIATE_TEST_SUITE_P(EveryHostileMode, SuiteAgainstHostileTool,
                         ::testing::ValuesIn(standin::hostile_mode_names()),
                         [](const auto& param_info) {
                             std::string name(param_info.param.name);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(SuiteToolTimeout, AValueThatIsNoNumberFailsTheTestsThatRunTheTool) {
    const auto run = selftest::run_suite(ONE_TEST, {{"PRIMER_TOOL_TIMEOUT", "2s"}});
    selftest::expect_golden("child_limits/timeout-not-a-number.txt", selftest::describe_run(run));
}

// A test driver's deadline (TEST_TIMEOUT) and no PRIMER_TOOL_TIMEOUT: every test's tool
// hangs, and the run still reports each failure with its details before the driver would
// end it at its deadline.
TEST(SuiteToolTimeout, EveryFailureIsReportedBeforeATestDriversDeadline) {
    constexpr auto DEADLINE = std::chrono::seconds(6);
    const auto run = selftest::run_suite({},
                                         {{"ZORBEL_STANDIN_FAULT", "hang"},
                                          {"TEST_TIMEOUT", std::to_string(DEADLINE.count())},
                                          {"PRIMER_TOOL_TIMEOUT", std::nullopt}},
                                         {}, DEADLINE);
    ASSERT_EQ(run.output.ending, platform::ChildEnding::Exited)
        << "ended at the driver's deadline:\n"
        << run.output.stdout_bytes;
    EXPECT_EQ(run.leftovers, std::vector<std::string>{});
    selftest::expect_golden("child_limits/hang-within-test-timeout.txt",
                            selftest::describe_run(run));
}

// Three tests whose tools are each ended after a second, started at once: they take turns
// on ENV_LOCK, and each one's time is its own second, not its wait for the others. The
// bodies never overlap, so their times add up to no more than the whole run's, but for the
// moments between a body's release of the lock and its test's end (a busy machine may
// stretch those; a second covers them, and is what a single wait for another test adds).
TEST(SuiteTestTimes, CountTheTestNotItsWaitForTheOthers) {
    const auto run = selftest::run_suite(
        {"-X", "experimental", "--format", "json", "--report-time", "--test-threads", "3",
         "--exact", "sentinel_present_no_emit", "subagent_invocation_skips_primer",
         "zorbel_echo_commune_guard_skips_emission"},
        {{"ALLOW_UNSTABLE_OPTIONS", "1"},
         {"ZORBEL_STANDIN_FAULT", "hang"},
         {"PRIMER_TOOL_TIMEOUT", "1"}});
    std::vector<double> test_times;
    std::optional<double> run_time;
    std::istringstream lines(run.output.stdout_bytes);
    for (std::string line; std::getline(lines, line);) {
        const auto event = nlohmann::json::parse(line);
        if (!event.contains("exec_time"))
            continue;
        if (event.at("type") == "test") {
            test_times.push_back(event.at("exec_time").get<double>());
        } else {
            run_time = event.at("exec_time").get<double>();
        }
    }
    ASSERT_EQ(test_times.size(), 3u) << run.output.stdout_bytes;
    ASSERT_TRUE(run_time) << run.output.stdout_bytes;
    double sum = 0;
    for (const double time : test_times) {
        EXPECT_GE(time, 1.0) << "the tool's second is part of its test's time";
        sum += time;
    }
    EXPECT_LE(sum, *run_time + 1.0) << run.output.stdout_bytes;
}

TEST(SuiteToolTimeout, NoLimitLetsAWellBehavedToolPass) {
    const auto run = selftest::run_suite({}, {{"PRIMER_TOOL_TIMEOUT", "0"}});
    EXPECT_EQ(run.output.status.code, 0u) << run.output.stdout_bytes;
    EXPECT_EQ(run.leftovers, std::vector<std::string>{});
}

}  // namespace
