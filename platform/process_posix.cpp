/*
 * Reads standard input to its end as raw bytes and turns signal numbers into names.
 */
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/child/run_child.hpp"

namespace platform {

IoResult<std::string> read_stdin_to_end() {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A signal that interrupts the read is no failure; the bytes gathered so far are kept and
        // the read is tried again.
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return IoError::last_os_error();
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string signal_name(int signal) {
    // SIGINT gives "INT", hence the added prefix; an unknown number gives null and so an empty
    // name.
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::string();
}

}  // namespace platform
