#pragma once
#include <cstddef>

#include "runner/test_descriptor.hpp"

namespace runner {

// The process entry hands over here: parse the command line, then show help, list or run.
// Returns only when the process is to exit with status 0.
void runner_main(const TestDescriptor* tests, std::size_t count);

}  // namespace runner
