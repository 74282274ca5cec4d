#pragma once
// Clean-up that must happen however the process ends, short of a crash or an uncatchable
// kill: the tool's children are ended first, then the temporary files and directories are
// removed. (A crash signal ends only the running tools and their groups; see
// unhandled_fault.hpp.)
// Each resource registers its own action for as long as it lives; the process's exit paths
// run whatever is still registered.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors/io_error.hpp"

namespace platform {

enum class CleanupStage {
    EndChildren,  // runs first: nothing may still write into the files removed next
    RemoveFiles,
};

// Registers `action` for as long as the object lives. The action runs once at most, on any
// thread, and may race with its owner's own release of the resource: it must hold copies of
// what it needs (a path, a process id), never a pointer to its owner, and must tolerate the
// resource being gone already.
class ExitCleanup {
  public:
    ExitCleanup() = default;
    // `what` names what the action removes or ends (a path, a process), for the message of
    // a clean-up that does not finish in time; empty for what a user need not be told of.
    ExitCleanup(CleanupStage stage, std::function<void()> action, std::string what = {});
    ~ExitCleanup();
    ExitCleanup(ExitCleanup&& other) noexcept;
    ExitCleanup& operator=(ExitCleanup&& other) noexcept;
    ExitCleanup(const ExitCleanup&) = delete;
    ExitCleanup& operator=(const ExitCleanup&) = delete;

    // Drops the registration without running the action.
    void release() noexcept;

    // Leaves the action to the process's end and forgets it: for an owner that can no
    // longer release its resource itself because the process is ending (unless_exiting
    // said so). Dropping the registration then instead would leave the resource behind
    // when the clean-up has begun but not yet taken the registered actions.
    void leave_to_exit() noexcept { id_ = 0; }

  private:
    std::uint64_t id_ = 0;  // 0: nothing registered
};

// Runs `step`, which makes a resource and registers its clean-up (or removes one and drops
// its registration), as one step as far as the exit clean-up is concerned: the clean-up
// waits for a step in progress, so it never falls between the making and the registering,
// nor races a removal. Once the clean-up has begun, `step` is not run
// and the answer is false: the process is ending, and nothing new may be left behind.
bool unless_exiting(const std::function<void()>& step);

// unless_exiting for a step that makes a resource: `make` gives an IoResult of it, with its
// clean-up registered. Once the process is ending, the answer is an Interrupted error, "the
// process is ending", and nothing is made.
template <typename Make>
auto make_unless_exiting(Make&& make) -> decltype(make()) {
    std::optional<decltype(make())> made;
    if (!unless_exiting([&] { made.emplace(make()); }))
        return IoError::with_message(ErrorKind::Interrupted, "the process is ending");
    return std::move(*made);
}

// Runs every registered action, stage by stage, and drops them; the caller then ends the
// process. Registrations made after it has taken the registered actions have their action
// run at once instead of being kept, so nothing created during the process's end escapes.
// Safe to call more than once and from any thread; a call made while another thread runs
// the actions returns once they are all done. It never returns once a request to end has
// arrived: that request's thread ends the process.
void run_exit_cleanups() noexcept;

// The same, for a request to end (a signal, a console event) that the caller then ends the
// process by, with the status the request gives. A request that arrives before the run's
// own end has finished its clean-up decides how the process ends, even when the run's end
// began the clean-up (which may hasten that end by ending the tool); one that arrives
// later, or after another request, never returns: the process is already ending.
void run_exit_cleanups_for_request() noexcept;

// Whether a request to end has arrived and is ending the process. It is true before the
// request's clean-up ends a single tool or refuses a single home, so whatever a run meets
// once it has been seen false may be the clean-up's doing: no outcome of the run.
bool ending_on_request() noexcept;
// What the registered actions that have not finished yet remove or end (their `what`), for
// the message of a clean-up that ran out of time. Waits a moment at most for the registry.
std::vector<std::string> unfinished_exit_cleanups();

}  // namespace platform
