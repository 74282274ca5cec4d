/*
 * Flushes the C++ streams before stdio, whose buffers may receive their text, then exits; _Exit
 * itself would flush nothing.
 */
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/exit/end_process.hpp"

namespace platform {

void end_process(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::exit(status);
}

void end_process_at_once(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace platform
