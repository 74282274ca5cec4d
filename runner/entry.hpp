#pragma once
#include <cstddef>

#include "runner/engine/execution.hpp"
#include "runner/test_descriptor.hpp"

namespace runner {

// Exit status of a failed run, a rejected command line and a fatal I/O error.
inline constexpr int FAILURE_EXIT_STATUS = 101;

// The process entry hands over here: parse the command line, then show help, list or run.
// Returns only when the process is to exit with status 0.
void runner_main(const TestDescriptor* tests, std::size_t count);

// The same with the engine's knobs changed; only the runner's own test programs use it.
void runner_main(const TestDescriptor* tests, std::size_t count, const ExecutionTuning& tuning);

// What a test program's main returns: runner_main, with a failure escaping it (a fatal
// setting, a refused thread) turned into FAILURE_EXIT_STATUS. It ends the process itself
// and never returns: with status 0 through platform::end_process, with that status through
// platform::end_process_at_once (workers may still be running).
//     int main() { return runner::run_test_main(TESTS, std::size(TESTS)); }
int run_test_main(const TestDescriptor* tests, std::size_t count,
                  const ExecutionTuning& tuning = {});

}  // namespace runner
