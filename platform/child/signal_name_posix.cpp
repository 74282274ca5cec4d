#include <signal.h>

#include <cstring>
#include <string>

#include "platform/child/run_child.hpp"

namespace platform {

std::string signal_name(int signal) {
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::string();
}

}  // namespace platform
