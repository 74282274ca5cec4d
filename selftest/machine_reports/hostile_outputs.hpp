#pragma once
// Output a tool under test might print that a JUnit document has to survive: control
// bytes, carriage returns, the sequences that end or open CDATA sections and processing
// instructions, invalid UTF-8, noncharacters, and a lot of all of it.

#include <string>
#include <vector>

namespace machine_reports {

struct HostileOutput {
    std::string name;  // a file name stem
    std::string bytes;
    // Also used as a test name and a failure message; the largest output is not, since
    // names and messages of that size are not what the document is read for.
    bool in_attributes = true;
};

const std::vector<HostileOutput>& hostile_outputs();

}  // namespace machine_reports
