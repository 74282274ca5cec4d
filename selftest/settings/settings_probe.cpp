// Parses its arguments like the runner and prints the outcome: the settings on standard
// output, or "error: ..." on standard error with status 101. With PROBE_EFFECTIVE_THREADS
// set it prints effective_threads instead. An escaping failure ends it with status 101,
// as at the real process entry.
#include <string>
#include <vector>

#include "failure/assertion.hpp"
#include "platform/process/arguments.hpp"
#include "platform/process/environment.hpp"
#include "platform/stdio/stdio.hpp"
#include "runner/entry.hpp"
#include "runner/options/settings.hpp"
#include "settings_dump.hpp"

namespace {

int probe(const std::vector<std::string>& arguments) {
    const runner::ParseOutcome outcome = runner::parse_settings(arguments);
    if (const auto* rejected = std::get_if<runner::Rejected>(&outcome)) {
        (void)platform::write_stderr("error: " + rejected->text + "\n");
        return runner::FAILURE_EXIT_STATUS;
    }
    const auto* parsed = std::get_if<runner::Parsed>(&outcome);
    if (parsed == nullptr)
        return 0;
    if (platform::env_var("PROBE_EFFECTIVE_THREADS")) {
        (void)platform::write_stdout(std::to_string(runner::effective_threads(parsed->settings)) +
                                     "\n");
    } else {
        (void)platform::write_stdout(settings_test::dump_settings(parsed->settings));
    }
    return 0;
}

}  // namespace

int main() {
    platform::ignore_broken_pipe_signal();
    const auto arguments = platform::process_arguments();
    if (!arguments) {
        (void)platform::write_stderr("error: an argument is not valid Unicode\n");
        return runner::FAILURE_EXIT_STATUS;
    }
    try {
        return probe(*arguments);
    } catch (const failure::AssertionFailure&) {
        failure::failure_caught();
        return runner::FAILURE_EXIT_STATUS;
    }
}
