// Writes coloured words through the real standard output, the way the reports open it, so
// tests can look at the bytes from outside: redirected to a pipe, or in a terminal.

#include <string>

#include "platform/stdio/stdio.hpp"
#include "platform/stdio/terminal.hpp"
#include "runner/terminal/report_output.hpp"

int main() {
    const bool terminal = platform::stdout_is_terminal();
    if (!platform::write_stdout(terminal ? "terminal: yes\n" : "terminal: no\n").ok())
        return 1;
    std::unique_ptr<runner::ReportOutput> out = runner::open_report_output(true);
    for (unsigned color : {1u, 2u, 3u, 6u, 9u}) {
        if (!runner::write_colored(*out, "w" + std::to_string(color), color, true).ok())
            return 1;
    }
    if (!out->write("\n").ok())
        return 1;
    return 0;
}
