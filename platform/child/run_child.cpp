// run_child on every platform: the checks, the deadline, the exit clean-up's part in the
// start, the limits and how the run ended. The operating-system steps are ChildProcess's.

#include <chrono>
#include <optional>

#include "platform/child/bounded_sink.hpp"
#include "platform/child/child_process.hpp"
#include "platform/child/environment_names.hpp"
#include "platform/child/run_child.hpp"
#include "platform/exit/exit_cleanup.hpp"

namespace platform {
namespace {

IoResult<void> check_command(const ChildCommand& command) {
    for (const EnvEdit& edit : command.env_edits) {
        if (!detail::valid_env_edit(edit.name, edit.value))
            return IoError::with_message(ErrorKind::InvalidInput, "invalid environment variable");
    }
    PLATFORM_TRY(detail::check_program(command.program));
    for (const std::string& argument : command.args) {
        if (argument.find('\0') != std::string::npos)
            return IoError::with_message(ErrorKind::InvalidInput,
                                         "argument contains a NUL character");
    }
    return {};
}

// Starting the child and registering it for the exit clean-up are one step: a run ending
// meanwhile waits for the registration and then ends the child, and once it is ending no
// child starts.
IoResult<void> start_unless_exiting(detail::ChildProcess& child) {
    std::optional<IoError> start_error;
    const bool started = unless_exiting([&] {
        auto start = child.start();
        if (!start.ok())
            start_error = start.error();
    });
    if (!started)
        return IoError::with_message(ErrorKind::Interrupted, "the process is ending");
    if (start_error)
        return *start_error;
    return child.let_run();
}

// A run that stopped serving its pipes without a time limit ended for the sink that refused
// more; a sink may also have refused just as the outputs closed.
ChildEnding ending_from_sinks(const BoundedSink& output, const BoundedSink& errors,
                              detail::PipesEnd end) {
    if (output.out_of_memory() || errors.out_of_memory())
        return ChildEnding::OutOfMemory;
    if (output.over_limit() || errors.over_limit())
        return ChildEnding::OutputLimit;
    if (end == detail::PipesEnd::Stopped)
        return ChildEnding::OutOfMemory;  // no room for a read buffer
    return ChildEnding::Exited;
}

}  // namespace

IoResult<ChildOutput> run_child(const ChildCommand& command) {
    return run_child(command, ChildWaitSeam{});
}

IoResult<ChildOutput> run_child(const ChildCommand& command, const ChildWaitSeam& seam) {
    PLATFORM_TRY(check_command(command));
    // Declared before the child: its pipes may be served into them until it is gone.
    ChildOutput result;
    BoundedSink output_sink(result.stdout_bytes, command.limits.output_bytes_per_stream);
    BoundedSink error_sink(result.stderr_bytes, command.limits.output_bytes_per_stream);

    PLATFORM_TRY_ASSIGN(detail::ChildProcess child, detail::ChildProcess::prepare(command));
    detail::Deadline deadline;
    if (command.limits.time)
        deadline = std::chrono::steady_clock::now() + *command.limits.time;
    PLATFORM_TRY(start_unless_exiting(child));

    PLATFORM_TRY_ASSIGN(detail::PipesEnd end,
                        child.serve_pipes(command.stdin_bytes, output_sink, error_sink, deadline));
    if (end == detail::PipesEnd::Closed && !child.wait_exit(deadline))
        end = detail::PipesEnd::TimeLimit;
    if (end == detail::PipesEnd::TimeLimit) {
        result.ending = ChildEnding::TimeLimit;
        result.exited_before_limit = child.exited();
    }
    if (end != detail::PipesEnd::Closed)
        child.end_all();
    child.close_pipes();
    if (result.ending == ChildEnding::Exited)
        result.ending = ending_from_sinks(output_sink, error_sink, end);
    result.stdout_dropped = output_sink.dropped();
    result.stderr_dropped = error_sink.dropped();

    PLATFORM_TRY_ASSIGN(result.status, child.reap(seam));
    return result;
}

}  // namespace platform
