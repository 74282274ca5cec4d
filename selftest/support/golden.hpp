#pragma once
// Approval-style comparison of whole outputs with files under selftest/golden.
// Run with UPDATE_GOLDEN set to anything but "" or "0" (UPDATE_GOLDEN=1) to rewrite the
// files from the current output, then review the diff before committing.

#include <string>
#include <string_view>

namespace selftest {

// Compares `actual` with the golden file `name` (a path relative to selftest/golden) and
// records a GoogleTest failure showing both when they differ.
void expect_golden(std::string_view name, const std::string& actual);

// Reads a golden file, failing the test when it is missing.
std::string read_golden(std::string_view name);

}  // namespace selftest
