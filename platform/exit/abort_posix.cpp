/*
 * Runs the exit clean-ups first, because std::abort never returns.
 */
#include <cstdlib>

#include "platform/exit/abort.hpp"
#include "platform/exit/exit_cleanup.hpp"

namespace platform {

void abort_process() {
    run_exit_cleanups();
    std::abort();
}

}  // namespace platform
