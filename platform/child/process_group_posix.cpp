#include "platform/child/process_group_posix.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/child/child_exit_posix.hpp"
#include "platform/child/own_children_posix.hpp"
#include "platform/child/running_children_posix.hpp"

namespace platform::detail {
namespace {

// How long ending what a child left running may take: a killed process still finishes the
// system call it is in.
constexpr auto KILLED_CHILD_WAIT = std::chrono::seconds(5);

std::chrono::steady_clock::time_point killed_child_deadline() {
    return std::chrono::steady_clock::now() + KILLED_CHILD_WAIT;
}

IoError not_ended(pid_t pid) {
    return IoError::with_message(
        ErrorKind::TimedOut,
        "the run did not finish: process " + std::to_string(pid) + " did not end within " +
            std::to_string(KILLED_CHILD_WAIT.count()) +
            " s of being killed (it may be waiting on a file system that no longer answers); "
            "it is left unreaped, to be reaped by this process once it ends, or by the system");
}

ExitStatus status_of(int raw) {
    ExitStatus status;
    if (WIFEXITED(raw))
        status.code = static_cast<std::uint32_t>(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw))
        status.signal = WTERMSIG(raw);
    return status;
}

}  // namespace

// Whoever signals the group holds the lock and finds the child not reaped; whoever reaps it
// holds the lock too. So a signal always reaches the child's own group, never one that took
// over its id.
struct ChildGroup::Shared {
    explicit Shared(pid_t child) : pid(child), crash_slot(note_running_child(child)) {}

    // The child itself too: it may have joined another group, or made a session of its
    // own, and then its group's id names none of it. What it started comes back to this
    // process as orphans once it has ended.
    void end_group_locked() const {
        if (!reaped) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
    }

    std::mutex mutex;
    const pid_t pid;
    const int crash_slot;
    bool reaped = false;
};

ChildGroup::ChildGroup(pid_t pid)
    : shared_(std::make_shared<Shared>(pid)),
      cleanup_(
          CleanupStage::EndChildren,
          [shared = shared_] {
              // The files are removed only once everything the child started has ended, so the
              // child is waited for, and so are the orphans its ended group hands on.
              const auto deadline = killed_child_deadline();
              {
                  std::lock_guard lock(shared->mutex);
                  shared->end_group_locked();
                  if (!shared->reaped)
                      (void)wait_for_exit(shared->pid, deadline);
              }
              end_orphans(deadline);
          },
          "tool process " + std::to_string(pid)) {}

ChildGroup::~ChildGroup() {
    bool reaped = false;
    {
        std::lock_guard lock(shared_->mutex);
        reaped = shared_->reaped;
        shared_->end_group_locked();
    }
    if (!reaped)
        (void)reap_now();
}

pid_t ChildGroup::pid() const {
    return shared_->pid;
}

bool ChildGroup::exited() const {
    return has_exited(shared_->pid);
}

bool ChildGroup::wait_exit(Deadline deadline) const {
    return wait_for_exit(shared_->pid, deadline);
}

void ChildGroup::end_group() const {
    std::lock_guard lock(shared_->mutex);
    shared_->end_group_locked();
}

IoResult<ExitStatus> ChildGroup::reap(const ChildWaitSeam& seam) {
    if (seam.before_wait) {
        auto allowed = seam.before_wait(static_cast<std::uint64_t>(shared_->pid));
        if (!allowed.ok()) {
            end_group();
            (void)reap_now();
            return allowed.error();
        }
    }
    PLATFORM_TRY_ASSIGN(const int raw, reap_now());
    return status_of(raw);
}

IoResult<int> ChildGroup::reap_now() {
    // Callers reap a child that has exited or been killed. A killed process still finishes
    // the system call it is in, which may never return (a file system that no longer
    // answers), so the wait is bounded; it is made without the lock, which the exit
    // clean-up may need meanwhile to end the child.
    const bool ended = wait_for_exit(shared_->pid, killed_child_deadline());
    int raw = 0;
    std::optional<IoError> failure;
    {
        std::lock_guard lock(shared_->mutex);
        // Whatever the child left in its group ends with it, also after a normal exit.
        shared_->end_group_locked();
        forget_running_child(shared_->crash_slot);
        while (ended && ::waitpid(shared_->pid, &raw, 0) < 0) {
            if (errno != EINTR) {
                failure = IoError::last_os_error();
                break;
            }
        }
        if (!ended)
            failure = not_ended(shared_->pid);
        // Not signalled again from here on: one left unreaped is the sweep's, which may reap
        // it at any time now, and its id is then free for reuse.
        shared_->reaped = true;
    }
    // A child left unreaped is no longer one of this process's own: once it has ended, the
    // sweep reaps it like an orphan (or the system does, after this process).
    forget_own_child(shared_->pid);
    end_orphans(killed_child_deadline());
    // Only now: an exit clean-up that took the action meanwhile still ends the orphans.
    cleanup_.release();
    if (failure)
        return *failure;
    return raw;
}

}  // namespace platform::detail
