#pragma once
// A started child that leads a process group of its own, so that it and everything it
// starts can be ended together (POSIX builds only). The child is reaped exactly once, and
// only at the end: until then it stays at least a zombie, which keeps the group's id from
// being reused while anything may still signal it. The owner and the exit clean-up share
// one state, so neither signals the group once the other has reaped the child.

#include <sys/types.h>

#include <memory>

#include "platform/child/child_process.hpp"
#include "platform/child/run_child.hpp"
#include "platform/errors/io_error.hpp"
#include "platform/exit/exit_cleanup.hpp"

namespace platform::detail {

class ChildGroup {
  public:
    // `pid` leads its own process group and was started through start_own_child. Registers
    // the group for ending at exit.
    explicit ChildGroup(pid_t pid);
    // A child not reaped yet is ended with everything it started, and reaped.
    ~ChildGroup();
    ChildGroup(const ChildGroup&) = delete;
    ChildGroup& operator=(const ChildGroup&) = delete;

    pid_t pid() const;
    // True once the child has exited (it is not reaped by asking).
    bool exited() const;
    // Waits until the child has exited or the deadline passed; true when it exited.
    bool wait_exit(Deadline deadline) const;
    // Sends SIGKILL to the whole group, unless the child has been reaped.
    void end_group() const;
    // Waits for the child, ends what is left of its group, reaps the child, then ends and
    // reaps the orphans it left (see own_children_posix.hpp). A failed wait ends the group
    // and still reaps what it can. A child that has not ended 5 s after it was killed is
    // left unreaped and no longer one of this process's own, so the sweep reaps it once
    // it ends; the answer is then a TimedOut error.
    IoResult<ExitStatus> reap(const ChildWaitSeam& seam);

  private:
    struct Shared;
    // The raw wait status, or the error of a failed wait.
    IoResult<int> reap_now();

    std::shared_ptr<Shared> shared_;
    ExitCleanup cleanup_;
};

}  // namespace platform::detail
