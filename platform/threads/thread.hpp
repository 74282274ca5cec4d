#pragma once
// Native threads with an explicit stack size.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/errors/io_error.hpp"

namespace platform {

// Logical processors reported by the system; 0 when unknown.
unsigned logical_processor_count();

// A joinable native thread. The body must not let exceptions escape; the destructor joins.
class NativeThread {
  public:
    // Fails with the system's error, WouldBlock included, when the thread is refused.
    static IoResult<std::unique_ptr<NativeThread>> spawn(std::size_t stack_size,
                                                         std::function<void()> body);
    ~NativeThread();
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;

    void join();
    // Lets the thread run on by itself; the destructor then no longer waits for it.
    void detach();

    struct Impl;

  private:
    explicit NativeThread(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Gives the calling thread a name debuggers and process viewers show, where the system
// allows one (Linux keeps the first 15 bytes). Failures are ignored.
void set_current_thread_os_name(std::string_view name);

}  // namespace platform
