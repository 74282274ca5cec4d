#pragma once
// How the JUnit XML report names a testcase. The report itself (the declaration when the
// run starts, the rest of the one-line document when it ends) is made by
// make_junit_reporter in runner/report/reporters.hpp.

#include <string>
#include <string_view>

#include "runner/test_descriptor.hpp"

namespace runner {

// Class name for a unit test whose name has no "::" segments.
inline constexpr std::string_view UNIT_TOP_LEVEL_CLASS = "primer_first_install";

struct JunitNames {
    std::string class_name;
    std::string test_name;
};

// Class and test name of a testcase, by the test's kind.
JunitNames junit_names(const TestDescriptor& test);

}  // namespace runner
