// Stands in for the tool under test and prints hostile output: every hostile output but
// the largest on standard output, the terminal colours on standard error, no envelope.
// Exits 0, so the suite's checks fail on what was printed and show it.

#include "platform/stdio/stdio.hpp"
#include "selftest/machine_reports/hostile_outputs.hpp"

int main() {
    std::string out;
    std::string err;
    for (const auto& output : machine_reports::hostile_outputs()) {
        if (output.in_attributes)
            out += output.bytes + "\n";
        if (output.name == "terminal_colours")
            err += output.bytes;
    }
    return platform::write_stdout(out).ok() && platform::write_stderr(err).ok() ? 0 : 1;
}
