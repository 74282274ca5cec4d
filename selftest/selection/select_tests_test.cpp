/*
 * Checks which descriptors runner::select_tests keeps, and in what order and state. Two
 * parameterized suites share one pattern: a case adjusts default settings, and the selection is
 * compared with the list the case expects. The suite table serves for name matching, where names
 * alone are enough. The mixed table serves for the ignored and should-panic rules, where the
 * ignore flag is compared as well.
 */
#include <gtest/gtest.h>

#include <functional>

#include "runner/selection/selection.hpp"
#include "suite_names.hpp"

namespace {

using runner::IgnoredMode;
using runner::RunSettings;
using selection_test::names_of;

// The expected names are listed in table order, since the comparison is sensitive to order.
struct SelectCase {
    const char* what;
    std::function<void(RunSettings&)> configure;
    std::vector<std::string_view> expected;
};

class SuiteSelection : public testing::TestWithParam<SelectCase> {};

TEST_P(SuiteSelection, KeepsTheMatchingNamesInTableOrder) {
    RunSettings settings;
    GetParam().configure(settings);
    EXPECT_EQ(names_of(runner::select_tests(settings, selection_test::suite_table())),
              GetParam().expected);
}

const SelectCase SUITE_CASES[] = {
    {"no filters select everything", [](RunSettings&) {}, selection_test::suite_names()},
    {"substring filter",
     [](RunSettings& s) { s.filters = {"sentinel"}; },
     {"first_install_emits_primer_and_writes_sentinel",
      "no_sentinel_first_install_does_not_require_perch", "sentinel_present_no_emit"}},
    {"exact filter does not match a part",
     [](RunSettings& s) {
         // The word is part of three names but the whole of none, so exact matching finds nothing.
         s.filters = {"sentinel"};
         s.exact = true;
     },
     {}},
    {"exact filter matches a whole name",
     [](RunSettings& s) {
         s.filters = {"sentinel_present_no_emit"};
         s.exact = true;
     },
     {"sentinel_present_no_emit"}},
    {"two filters select the union in table order",
     [](RunSettings& s) {
         // The filters name "subagent" first, yet the perch entry comes first in the result
         // because it stands earlier in the table.
         s.filters = {"subagent", "perch"};
     },
     {"no_sentinel_first_install_does_not_require_perch", "subagent_invocation_skips_primer"}},
    {"skip drops substring matches",
     [](RunSettings& s) { s.skip = {"primer"}; },
     {"no_sentinel_first_install_does_not_require_perch", "second_invocation_does_not_re_prompt",
      "sentinel_present_no_emit", "zorbel_echo_commune_guard_skips_emission"}},
    {"exact skip needs the whole name",
     [](RunSettings& s) {
         // The exact flag governs skip patterns as well as filters. No test is called just
         // "primer", so nothing is dropped.
         s.skip = {"primer"};
         s.exact = true;
     },
     selection_test::suite_names()},
    {"skip wins over a filter that matches the same name",
     [](RunSettings& s) {
         s.filters = {"subagent", "perch"};
         s.skip = {"perch"};
     },
     {"subagent_invocation_skips_primer"}},
    {"several skip patterns",
     [](RunSettings& s) {
         // An entry goes as soon as one pattern matches. Between them the three patterns hit six
         // of the seven names, some more than once, and one is left.
         s.skip = {"primer", "sentinel", "echo"};
     },
     {"second_invocation_does_not_re_prompt"}},
    {"matching is case-sensitive", [](RunSettings& s) { s.filters = {"Sentinel"}; }, {}},
    {"the empty filter matches every name", [](RunSettings& s) { s.filters = {""}; },
     selection_test::suite_names()},
    {"only ignored selects nothing when none is ignored",
     [](RunSettings& s) { s.ignored_mode = IgnoredMode::Only; },
     {}},
};

// Turns each element of the array into a test of its own, so one failing case does not hide the
// others.
INSTANTIATE_TEST_SUITE_P(Cases, SuiteSelection, testing::ValuesIn(SUITE_CASES));

// Pairs a name with its ignore flag, because some modes keep an entry but change the flag, which a
// list of names would not show.
struct FlaggedName {
    std::string_view name;
    bool ignore;
    bool operator==(const FlaggedName&) const = default;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// FlaggedName. Without it a failed comparison would print raw bytes.
void PrintTo(const FlaggedName& entry, std::ostream* out) {
    *out << entry.name << (entry.ignore ? " (ignored)" : "");
}

std::vector<FlaggedName> flagged(const std::vector<runner::TestDescriptor>& tests) {
    std::vector<FlaggedName> result;
    for (const auto& test : tests)
        result.push_back({test.name, test.ignore});
    return result;
}

// Has the same form as SelectCase, but each expected entry also states its ignore flag after
// selection.
struct MixedCase {
    const char* what;
    std::function<void(RunSettings&)> configure;
    std::vector<FlaggedName> expected;
};

class MixedSelection : public testing::TestWithParam<MixedCase> {};

TEST_P(MixedSelection, AppliesShouldPanicAndIgnoredRules) {
    RunSettings settings;
    GetParam().configure(settings);
    // The table is kept in a variable, not passed as a temporary, so that it can be looked at
    // again after the selection.
    const auto table = selection_test::mixed_table();
    EXPECT_EQ(flagged(runner::select_tests(settings, table)), GetParam().expected);
    // The run works on copies; the table itself keeps its flags.
    EXPECT_TRUE(table[1].ignore);
}

const MixedCase MIXED_CASES[] = {
    {"normal keeps ignored entries marked",
     [](RunSettings&) {},
     {{"plain", false},
      {"ignored_one", true},
      {"panics", false},
      {"panics_with_text", false},
      {"measured", false}}},
    {"include clears the ignore flag",
     [](RunSettings& s) { s.ignored_mode = IgnoredMode::Include; },
     {{"plain", false},
      {"ignored_one", false},
      {"panics", false},
      {"panics_with_text", false},
      {"measured", false}}},
    {"only keeps ignored entries and clears their flag",
     [](RunSettings& s) { s.ignored_mode = IgnoredMode::Only; },
     {{"ignored_one", false}}},
    {"exclude should_panic drops both expected-failure forms",
     [](RunSettings& s) { s.exclude_should_panic = true; },
     {{"plain", false}, {"ignored_one", true}, {"measured", false}}},
    {"filters apply before the ignored mode",
     [](RunSettings& s) {
         // The entry "plain" passes the filter but is not ignored, and "ignored_one" is ignored
         // but does not pass the filter, so no entry meets both conditions.
         s.filters = {"plain"};
         s.ignored_mode = IgnoredMode::Only;
     },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MixedSelection, testing::ValuesIn(MIXED_CASES));

}  // namespace
