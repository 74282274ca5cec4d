#pragma once
// Descriptor tables the selection tests work on.

#include <string_view>
#include <vector>

#include "runner/test_descriptor.hpp"

namespace selection_test {

// The seven names of the suite's table, in table order.
const std::vector<std::string_view>& suite_names();

// The suite's table as descriptors (tests only, none ignored).
std::vector<runner::TestDescriptor> suite_table();

// A table with one of each special entry: "plain", "ignored_one" (ignore set),
// "panics" (should_panic Yes), "panics_with_text" (WithText) and "measured" (a benchmark).
std::vector<runner::TestDescriptor> mixed_table();

std::vector<std::string_view> names_of(const std::vector<runner::TestDescriptor>& tests);

}  // namespace selection_test
