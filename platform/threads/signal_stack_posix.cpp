#include "platform/threads/signal_stack_posix.hpp"

#include <signal.h>

#include <algorithm>

namespace platform::detail {
namespace {

// Room for the crash handler, which ends the running tools and hands over to what handled
// the signal before; SIGSTKSZ is the system's own advice, and may be larger.
std::size_t signal_stack_size() {
    return std::max<std::size_t>(static_cast<std::size_t>(SIGSTKSZ), 64 * 1024);
}

bool has_signal_stack() {
    stack_t current{};
    return ::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0;
}

}  // namespace

SignalStack::SignalStack()
    : memory_(std::make_unique_for_overwrite<char[]>(signal_stack_size())),
      size_(signal_stack_size()) {}

SignalStack::~SignalStack() = default;

SignalStackInUse::SignalStackInUse(SignalStack& stack) {
    if (has_signal_stack())
        return;
    stack_t wanted{};
    wanted.ss_sp = stack.memory_.get();
    wanted.ss_size = stack.size_;
    installed_ = ::sigaltstack(&wanted, nullptr) == 0;
}

SignalStackInUse::~SignalStackInUse() {
    if (!installed_)
        return;
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    ::sigaltstack(&none, nullptr);
}

void use_signal_stack_for_life() {
    // Never given back: the thread may run until the process ends. Only the first caller's
    // thread gets one.
    static SignalStack* const stack = new SignalStack;
    static const SignalStackInUse* const in_use = new SignalStackInUse(*stack);
    (void)in_use;
}

}  // namespace platform::detail
