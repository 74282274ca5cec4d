/*
 * Runs the exit cleanups first, since std::abort does not return.
 */
#include <cstdlib>

#include "platform/abort.hpp"
#include "platform/exit_cleanup.hpp"

namespace platform {

void abort_process() {
    run_exit_cleanups();
    std::abort();
}

}  // namespace platform
