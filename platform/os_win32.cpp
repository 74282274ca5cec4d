/*
 * Answers the system question with true for Windows builds.
 */
#include "platform/os.hpp"

namespace platform {

bool is_windows() {
    return true;
}

}  // namespace platform
