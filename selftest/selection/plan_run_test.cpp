/*
 * Checks how runner::plan_run turns settings and a table into numbered entries, split into tests
 * and benchmarks, and which events it sends while doing so. An EventLog passes in its handler and
 * keeps the events as text, and describe() does the same for the entries, so that both can be
 * compared as lists of strings. The cases cover filtering, shuffling with a given or a chosen
 * seed, the treatment of benchmarks, and a handler that fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "runner/selection/selection.hpp"
#include "suite_names.hpp"

namespace {

using runner::RunSettings;

// Records FilteredOut and RunPlan as text; any other event is a fault here.
struct EventLog {
    std::vector<std::string> lines;
    // Holds the seed of the latest RunPlan event and stays empty if that event carried none.
    std::optional<std::uint64_t> seed;

    // The returned handler holds a pointer to this object, so the log must stay in place and
    // outlive every use of the handler.
    runner::EventHandler handler() {
        return [this](const runner::RunEvent& event) -> runner::IoResult<void> {
            if (const auto* filtered = std::get_if<runner::EventFilteredOut>(&event)) {
                lines.push_back("FilteredOut " + std::to_string(filtered->count));
            } else if (const auto* plan = std::get_if<runner::EventRunPlan>(&event)) {
                seed = plan->seed;
                lines.push_back("RunPlan " + std::to_string(plan->count) +
                                (plan->seed ? " seed " + std::to_string(*plan->seed) : ""));
            } else {
                // Other events are recorded instead of dropped, so they make the exact comparison
                // of lines fail.
                lines.push_back("unexpected event");
            }
            return {};
        };
    }
};

// Builds lines such as "1 ignored_one (ignored)" or "2 measured (bench)", which show the id, the
// name and both flags in one comparison.
std::vector<std::string> describe(const std::vector<runner::RunEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        result.push_back(std::to_string(entry.id) + " " + std::string(entry.descriptor.name) +
                         (entry.as_benchmark ? " (bench)" : "") +
                         (entry.descriptor.ignore ? " (ignored)" : ""));
    }
    return result;
}

// Plans with the log attached. If planning fails, the expectation reports it and an empty result
// is returned, so that the caller can go on comparing without reading the value of a failed
// result.
runner::RunPlanResult plan(const RunSettings& settings,
                           const std::vector<runner::TestDescriptor>& table, EventLog& log) {
    auto result = runner::plan_run(settings, table, log.handler());
    EXPECT_TRUE(result.ok());
    return result.ok() ? std::move(result).value() : runner::RunPlanResult{};
}

TEST(PlanRun, WithoutSeedKeepsTableOrderAndCountsTheFilteredOut) {
    RunSettings settings;
    settings.filters = {"sentinel"};
    EventLog log;
    const auto result = plan(settings, selection_test::suite_table(), log);
    // The suite table has seven names, three contain "sentinel", and 7 - 3 = 4 are filtered out.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"FilteredOut 4", "RunPlan 3"}));
    // Ids are given after filtering and run from 0 without gaps: sentinel_present_no_emit has id 2
    // here but 4 when the whole table is planned, as in the next test.
    EXPECT_EQ(describe(result.tests),
              (std::vector<std::string>{"0 first_install_emits_primer_and_writes_sentinel",
                                        "1 no_sentinel_first_install_does_not_require_perch",
                                        "2 sentinel_present_no_emit"}));
    EXPECT_TRUE(result.benchmarks.empty());
}

TEST(PlanRun, ASeedShufflesEvenWithoutTheShuffleFlagAndIdsStay) {
    RunSettings settings;
    // Zero is a seed like any other; it is whether the optional holds a value that counts.
    settings.shuffle_seed = 0;
    EventLog log;
    const auto result = plan(settings, selection_test::suite_table(), log);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"FilteredOut 0", "RunPlan 7 seed 0"}));
    // Each id is still the position in the table, so ids are given before the shuffle. The list
    // pins the exact order for this seed, and any change to the generator or to the shuffle steps
    // will break it.
    EXPECT_EQ(
        describe(result.tests),
        (std::vector<std::string>{
            "2 primer_body_contains_verbatim_blurb", "6 zorbel_echo_commune_guard_skips_emission",
            "3 second_invocation_does_not_re_prompt", "5 subagent_invocation_skips_primer",
            "0 first_install_emits_primer_and_writes_sentinel",
            "1 no_sentinel_first_install_does_not_require_perch", "4 sentinel_present_no_emit"}));
}

TEST(PlanRun, ShuffleWithoutSeedReportsTheClockSeedItUsed) {
    RunSettings settings;
    settings.shuffle = true;
    EventLog log;
    const auto result = plan(settings, selection_test::suite_table(), log);
    ASSERT_TRUE(log.seed.has_value());
    // The reported seed must reproduce the order, or the printed seed is useless.
    RunSettings replay;
    // The replay sets only the seed and not the shuffle flag, since a seed alone is enough to
    // shuffle.
    replay.shuffle_seed = *log.seed;
    EventLog replay_log;
    EXPECT_EQ(describe(plan(replay, selection_test::suite_table(), replay_log).tests),
              describe(result.tests));
}

TEST(PlanRun, BenchmarksRunAsTestsUnlessRequested) {
    RunSettings settings;
    EventLog log;
    const auto result = plan(settings, selection_test::mixed_table(), log);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"FilteredOut 0", "RunPlan 5"}));
    // The benchmark is placed among the tests and has no "(bench)" mark, so as_benchmark is false
    // for it.
    EXPECT_EQ(describe(result.tests),
              (std::vector<std::string>{"0 plain", "1 ignored_one (ignored)", "2 panics",
                                        "3 panics_with_text", "4 measured"}));
    EXPECT_TRUE(result.benchmarks.empty());
}

TEST(PlanRun, RequestedBenchmarksAreSplitOffAndNeverShuffled) {
    RunSettings settings;
    settings.run_benchmarks = true;
    settings.run_tests = false;
    settings.exclude_should_panic = true;
    settings.shuffle_seed = 42;
    EventLog log;
    const auto result = plan(settings, selection_test::mixed_table(), log);
    // The two entries that expect a panic are excluded, which leaves 5 - 2 = 3. Excluded entries
    // count as filtered out just like those that miss a filter.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"FilteredOut 2", "RunPlan 3 seed 42"}));
    // Its id is 2 and not 4, because numbering starts after the exclusion.
    EXPECT_EQ(describe(result.benchmarks), (std::vector<std::string>{"2 measured (bench)"}));
    // The plan still holds both remaining tests although run_tests is false. Only their number is
    // checked, as their order depends on the seed.
    EXPECT_EQ(result.tests.size(), 2u);
}

TEST(PlanRun, TheFirstHandlerErrorEndsPlanning) {
    std::vector<std::string> seen;
    const runner::EventHandler failing =
        [&](const runner::RunEvent& event) -> runner::IoResult<void> {
        seen.push_back(std::holds_alternative<runner::EventFilteredOut>(event) ? "FilteredOut"
                                                                               : "other");
        return platform::IoError::from_kind(platform::ErrorKind::BrokenPipe);
    };
    // FilteredOut is the first event sent, so a handler that refuses it must end planning before
    // RunPlan is sent.
    const auto result = runner::plan_run(RunSettings{}, selection_test::suite_table(), failing);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), platform::ErrorKind::BrokenPipe);
    EXPECT_EQ(seen, (std::vector<std::string>{"FilteredOut"}));
}

}  // namespace
