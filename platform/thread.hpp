#pragma once
// Native threads with an explicit stack size.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/io_error.hpp"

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

    struct Impl;

private:
    explicit NativeThread(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
