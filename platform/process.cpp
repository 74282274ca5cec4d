/*
 * Formats an exit status as nested debug text, preferring the code to the signal and falling back
 * to "unknown" when neither is set.
 */
#include <string>

#include "platform/process.hpp"

namespace platform {

std::string exit_status_debug(const ExitStatus& status) {
    std::string inner;
    if (status.code) {
        inner = std::to_string(*status.code);
    } else if (status.signal) {
        inner = "signal: " + std::to_string(*status.signal);
        const std::string name = signal_name(*status.signal);
        // A signal without a name keeps just its number.
        if (!name.empty())
            inner += " (" + name + ")";
    } else {
        inner = "unknown";
    }
    return "ExitStatus(ExitStatus(" + inner + "))";
}

}  // namespace platform
