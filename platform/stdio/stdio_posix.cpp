#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/stdio/stdio.hpp"

namespace platform {
namespace {

IoResult<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return IoError::last_os_error();
        }
        if (written == 0)
            return IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

IoResult<void> write_stdout(std::string_view bytes) {
    return write_all(STDOUT_FILENO, bytes);
}

IoResult<void> write_stderr(std::string_view bytes) {
    return write_all(STDERR_FILENO, bytes);
}

// An ignored disposition is inherited across exec, so children would inherit it too;
// a handler that does nothing has the same effect here (writes fail with EPIPE) but is
// reset to the default in every child.
void ignore_broken_pipe_signal() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

// POSIX streams never translate line ends.
void use_binary_standard_streams() {}

IoResult<std::string> read_stdin_to_end() {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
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

}  // namespace platform
