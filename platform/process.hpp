#pragma once
// Running a child program to completion with piped standard streams.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.hpp"

namespace platform {

// One change to the environment the child inherits: set `name` to `value`, or remove it
// when `value` is empty (std::nullopt).
struct EnvEdit {
    std::string name;
    std::optional<std::string> value;
};

// How a child ended: an exit code, or (POSIX only) the signal that killed it.
struct ExitStatus {
    std::optional<std::uint32_t> code;
    std::optional<int> signal;

    bool success() const { return code.has_value() && *code == 0; }
};

// "ExitStatus(ExitStatus(1))" for exit code 1; a signal death names the signal:
// "ExitStatus(ExitStatus(signal: 9 (SIGKILL)))".
std::string exit_status_debug(const ExitStatus& status);
// The signal's abbreviated name ("SIGKILL"); empty when the platform has none for it.
std::string signal_name(int signal);

struct ChildOutput {
    ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

struct ChildCommand {
    std::string program;             // path of the executable, started without a shell
    std::vector<std::string> args;   // arguments after the program name
    std::vector<EnvEdit> env_edits;  // applied in order to the environment at start time
    std::string stdin_bytes;         // written to the child's input, which is then closed
};

// Starts the child with only its three pipe ends inherited, writes its input from one
// thread while two others collect its output, then waits for it without a time limit.
// A child that exits without reading its input is not an error.
IoResult<ChildOutput> run_child(const ChildCommand& command);

// This process's own standard input, read as bytes (no newline translation) to its end.
IoResult<std::string> read_stdin_to_end();

}  // namespace platform
