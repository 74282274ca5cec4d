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

// Whether this compiler gives failed checks the source positions the golden files pin.
// std::source_location leaves the column, and for a check written over several lines the
// line, to the compiler: GCC (the reference, on Linux and Windows) gives the start of a check
// macro and the opening parenthesis of a call; Clang gives the end of a check macro and the
// start of a call.
inline constexpr bool PINNED_CHECK_POSITIONS =
#if defined(__GNUC__) && !defined(__clang__)
    true;
#else
    false;
#endif

// `text` with every source position "FILE.cpp:LINE:COLUMN" written "FILE.cpp:<line>:<column>"
// (and the line of the suite's GitHub Actions annotations, "file=FILE.cpp,line=<line>")
// where this compiler's positions are not the pinned ones; `text` itself otherwise.
std::string comparable_positions(std::string text);

}  // namespace selftest
