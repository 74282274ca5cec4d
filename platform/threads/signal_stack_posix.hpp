#pragma once
// An alternate stack for a thread's signal handlers (POSIX builds only): the crash handlers
// must run also when the thread's own stack has overflowed, which without one leaves no room
// for them, and a crash then ends the process without ending the tool's process group.

#include <cstddef>
#include <memory>

namespace platform::detail {

// The memory of one alternate stack. Made by whoever starts the thread, so that a thread
// that allocates nothing itself still needs nothing of the allocator.
class SignalStack {
  public:
    SignalStack();
    ~SignalStack();
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

  private:
    friend class SignalStackInUse;
    std::unique_ptr<char[]> memory_;
    std::size_t size_;
};

// Makes `stack` the calling thread's alternate signal stack for as long as it lives, unless
// the thread has one already (a sanitizer's runtime gives each thread its own, and frees
// whatever is set when the thread ends); it then changes nothing. The stack must outlive it.
class SignalStackInUse {
  public:
    explicit SignalStackInUse(SignalStack& stack);
    ~SignalStackInUse();
    SignalStackInUse(const SignalStackInUse&) = delete;
    SignalStackInUse& operator=(const SignalStackInUse&) = delete;

  private:
    bool installed_ = false;
};

// Gives the calling thread an alternate signal stack for the rest of the process, unless it
// has one: for the main thread. Calls after the first do nothing.
void use_signal_stack_for_life();

}  // namespace platform::detail
