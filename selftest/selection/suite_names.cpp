/*
 * Supplies the fixed names and descriptor tables for the selection tests. suite_names is the base
 * list, and suite_table makes one descriptor from each of its names. Both tables build their
 * entries through test_named, so entries differ only in name until mixed_table changes individual
 * fields.
 */
#include "suite_names.hpp"

#include "selftest/support/descriptors.hpp"

namespace selection_test {

namespace {

runner::TestReturn passes() {
    return runner::TestReturn::success();
}
void measures(runner::Bencher&) {}

// Placed as the suite places its entries.
runner::TestDescriptor test_named(std::string_view name) {
    return selftest::test_entry(name, passes, runner::TestKind::Integration,
                                {"tests\\primer_first_install", 1, 4});
}

}  // namespace

const std::vector<std::string_view>& suite_names() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // Changing the spelling or order here invalidates the digest and orders expected in the
    // shuffle tests.
    static const std::vector<std::string_view> names = {
        "first_install_emits_primer_and_writes_sentinel",
        "no_sentinel_first_install_does_not_require_perch",
        "primer_body_contains_verbatim_blurb",
        "second_invocation_does_not_re_prompt",
        "sentinel_present_no_emit",
        "subagent_invocation_skips_primer",
        "zorbel_echo_commune_guard_skips_emission",
    };
    return names;
}

std::vector<runner::TestDescriptor> suite_table() {
    std::vector<runner::TestDescriptor> table;
    for (std::string_view name : suite_names())
        table.push_back(test_named(name));
    return table;
}

std::vector<runner::TestDescriptor> mixed_table() {
    std::vector<runner::TestDescriptor> table;
    table.push_back(test_named("plain"));
    table.push_back(test_named("ignored_one"));
    // back() is the entry just pushed, so an entry's changes must come before the next push_back.
    table.back().ignore = true;
    table.back().ignore_message = "slow";
    table.push_back(test_named("panics"));
    table.back().should_panic = runner::ExpectedFailure::yes();
    table.push_back(test_named("panics_with_text"));
    table.back().should_panic = runner::ExpectedFailure::with_text("boom");
    table.push_back(test_named("measured"));
    // A benchmark has bench set and run cleared, so the function that test_named put there has to
    // go.
    table.back().run = nullptr;
    table.back().bench = measures;
    return table;
}

std::vector<std::string_view> names_of(const std::vector<runner::TestDescriptor>& tests) {
    std::vector<std::string_view> names;
    for (const auto& test : tests)
        names.push_back(test.name);
    return names;
}

}  // namespace selection_test
