/*
 * Answers the system question with false for POSIX builds.
 */
#include "platform/os.hpp"

namespace platform {

bool is_windows() {
    return false;
}

}  // namespace platform
