#pragma once
// The operating-system steps of one run of a child, which run_child drives in order:
// prepare, start, let run, serve the pipes, end what is left, close the pipes, reap.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/child/bounded_sink.hpp"
#include "platform/child/run_child.hpp"
#include "platform/errors/io_error.hpp"

namespace platform::detail {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// How serving a child's pipes ended.
enum class PipesEnd {
    Closed,     // both outputs closed (and, where it is waited for with them, the child exited)
    TimeLimit,  // the deadline passed first
    Stopped,    // a sink refused more bytes, or there was no memory to read with
};

// Refuses a program name the platform cannot start as given.
IoResult<void> check_program(const std::string& program);

// One child with its three pipes. Until it is reaped, every way out (an error return, an
// exception) ends the child and everything it started, waits for it and closes its handles.
class ChildProcess {
  public:
    // Everything the start needs that can fail without a child existing: the arguments
    // checked, the environment, the pipes. Nothing is started yet.
    static IoResult<ChildProcess> prepare(const ChildCommand& command);
    ~ChildProcess();
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the child, held back where it must join its group or job first, and registers
    // it for ending at the process's exit clean-up. Called inside `unless_exiting`.
    IoResult<void> start();
    // Lets the started child run and closes this process's copies of the child's ends.
    IoResult<void> let_run();
    // Writes `input` and collects both outputs into the sinks until the outputs close, the
    // deadline passes or a sink refuses more. The sinks must outlive this object. A read
    // error empties that stream's sink, which callers treat as no output.
    IoResult<PipesEnd> serve_pipes(std::string_view input, BoundedSink& output, BoundedSink& errors,
                                   Deadline deadline);
    // True once the child itself has exited.
    bool exited() const;
    // Waits until the child has exited or the deadline passed; true when it exited.
    bool wait_exit(Deadline deadline) const;
    // Ends the child and everything it started (its process group or job).
    void end_all();
    // Stops serving the pipes and closes this process's ends.
    void close_pipes();
    // Waits for the child and gives how it ended. Everything it started ends with it, also
    // after a normal exit: its process group and, on Linux, the orphans that come back to
    // this process; its job on Windows. A failed wait ends everything and still waits for
    // the child, so it never outlives this object.
    IoResult<ExitStatus> reap(const ChildWaitSeam& seam);

  private:
    struct State;  // the platform's handles, defined beside each implementation
    explicit ChildProcess(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

}  // namespace platform::detail
