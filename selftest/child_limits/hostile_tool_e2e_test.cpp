// The suite against the stand-in in its hostile modes, with a short time limit: a tool that
// never ends or never stops printing fails its test with a message that says what happened
// and shows what the tool printed; a tool that answers and leaves a helper running or parts
// of its home locked down passes. Either way the run leaves nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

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

TEST(SuiteToolTimeout, NoLimitLetsAWellBehavedToolPass) {
    const auto run = selftest::run_suite({}, {{"PRIMER_TOOL_TIMEOUT", "0"}});
    EXPECT_EQ(run.output.status.code, 0u) << run.output.stdout_bytes;
    EXPECT_EQ(run.leftovers, std::vector<std::string>{});
}

}  // namespace
