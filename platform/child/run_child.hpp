#pragma once
// Running a child program to completion with piped standard streams.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/io_error.hpp"

namespace platform {

// One change to the environment the child inherits: set `name` to `value`, or remove it
// when `value` is empty (std::nullopt).
struct EnvEdit {
    std::string name;
    std::optional<std::string> value;
};

// How a child ended: an exit code, or (POSIX only) the signal that killed it. Neither (on
// Windows) when it had still not ended a bounded while after it was ended: its end was held
// up (pending I/O on a hung device or share), and it is left to the system.
struct ExitStatus {
    std::optional<std::uint32_t> code;
    std::optional<int> signal;

    bool success() const { return code.has_value() && *code == 0; }
};

// The signal's abbreviated name ("SIGKILL"); empty when the platform has none for it.
std::string signal_name(int signal);

// Bounds on one run of a child. The defaults bound nothing.
struct ChildLimits {
    // From the start until the child has exited and both its outputs are closed.
    std::optional<std::chrono::milliseconds> time;
    // Bytes kept of each output stream.
    std::size_t output_bytes_per_stream = SIZE_MAX;
};

// Why the run ended. Every ending but Exited has ended the child and everything it started
// (its process group on POSIX, its job object on Windows); `status` is then how the child
// ended after that.
enum class ChildEnding {
    Exited,       // the child exited and both its outputs closed
    TimeLimit,    // the time limit passed first
    OutputLimit,  // an output stream went past its limit
    OutOfMemory,  // the output could not be stored
};

struct ChildOutput {
    ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
    ChildEnding ending = ChildEnding::Exited;
    // With TimeLimit: the child itself had exited, but something it started still held
    // its output open.
    bool exited_before_limit = false;
    // Bytes read past the output limit and not kept, per stream.
    std::uint64_t stdout_dropped = 0;
    std::uint64_t stderr_dropped = 0;
};

struct ChildCommand {
    // The executable. A name without a directory part is searched for on PATH; anything
    // else is started exactly as given. Started without a shell.
    std::string program;
    std::vector<std::string> args;   // arguments after the program name
    std::vector<EnvEdit> env_edits;  // applied in order to the environment at start time
    std::string stdin_bytes;         // written to the child's input, which is then closed
    ChildLimits limits{};
};

// Starts the child with only its three pipe ends inherited, writes its input and collects
// its output within `command.limits`, then waits for it. A child that exits without reading
// its input is not an error. Every process the child started has ended when this returns,
// however the run ended: on POSIX the child itself and its process group, and what left the
// group too once the process adopts orphans (see adopt_orphans), but never a child this
// process had before its first start; its job on Windows. While it runs, the child
// is registered for ending at the process's exit clean-up. Every error return has ended the
// child and closed its handles. One exception on POSIX: a child that has not ended 5 s after
// it was killed (a system call that does not return, on a file system that no longer
// answers) is left unreaped, with a TimedOut error that says so; once it ends, the sweep of
// a process that adopts orphans reaps it.
IoResult<ChildOutput> run_child(const ChildCommand& command);

// The same with a seam for tests: `before_wait` is called with the child's process id just
// before the final wait, and an error it returns is handled as a failed wait.
struct ChildWaitSeam {
    std::function<IoResult<void>(std::uint64_t process_id)> before_wait;
};
IoResult<ChildOutput> run_child(const ChildCommand& command, const ChildWaitSeam& seam);

// Makes this process take in what its children leave running, for a process whose
// children are all started through run_child and none of which may leave a daemon running
// (the suite). On Linux it becomes a child subreaper: whatever a child started and left
// running (a helper in a session of its own, a daemon) comes back to it when its own parent
// ends, and is ended and reaped when the run that started it ends, and at the exit
// clean-up. Elsewhere it does nothing: a Windows job already holds everything a child
// starts. Later calls do nothing.
void adopt_orphans();

}  // namespace platform
