#include <string>

#include "platform/child/run_child.hpp"

namespace platform {

// Windows processes do not end by signals.
std::string signal_name(int) {
    return {};
}

}  // namespace platform
