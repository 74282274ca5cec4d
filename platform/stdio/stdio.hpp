#pragma once
// The process's own standard streams: unbuffered writes to its output and error, and its
// input read whole.

#include <string>
#include <string_view>

#include "platform/errors/io_error.hpp"

namespace platform {

// Writes every byte or returns the first error. A reader that closed the pipe gives a
// BrokenPipe error, never a signal (see ignore_broken_pipe_signal).
IoResult<void> write_stdout(std::string_view bytes);
IoResult<void> write_stderr(std::string_view bytes);

// Makes writes to closed pipes fail with an error instead of killing the process.
// Children started afterwards still get the default disposition.
void ignore_broken_pipe_signal();

// Makes the C runtime's standard output and error pass bytes unchanged, as write_stdout
// does, so a line printed through std::cout ends in a line feed on every platform.
void use_binary_standard_streams();

// This process's own standard input, read as bytes (no newline translation) to its end.
IoResult<std::string> read_stdin_to_end();

}  // namespace platform
