#pragma once
// A started child that leads a process group of its own, so that it and everything it
// starts can be ended together (POSIX builds only). The child is reaped exactly once, and
// only at the end: until then it stays at least a zombie, which keeps the group's id from
// being reused while anything may still signal it.

#include <sys/types.h>

#include "platform/child/pipes_posix.hpp"
#include "platform/child/run_child.hpp"
#include "platform/exit_cleanup.hpp"
#include "platform/io_error.hpp"

namespace platform::detail {

class ChildGroup {
  public:
    // `pid` leads its own process group. Registers the group for ending at exit.
    explicit ChildGroup(pid_t pid);
    // A child not reaped yet is ended with its group and reaped.
    ~ChildGroup();
    ChildGroup(const ChildGroup&) = delete;
    ChildGroup& operator=(const ChildGroup&) = delete;

    pid_t pid() const { return pid_; }
    // True once the child has exited (it is not reaped by asking).
    bool exited() const;
    // Waits until the child has exited or the deadline passed; true when it exited.
    bool wait_exit(Deadline deadline) const;
    // Sends SIGKILL to the whole group.
    void end_group() const;
    // Reaps the child. A failed wait ends the group and still reaps what it can, so the
    // child never outlives this object.
    IoResult<ExitStatus> reap(const ChildWaitSeam& seam);

  private:
    void reap_quietly();

    pid_t pid_;
    bool reaped_ = false;
    ExitCleanup cleanup_;
};

}  // namespace platform::detail
