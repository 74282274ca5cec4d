#pragma once
// A helper thread of a child process's pipes: always joined, also when the caller leaves
// early, so it never outlives the pipe ends and buffers it works on.

#include <system_error>
#include <thread>
#include <utility>

#include "platform/io_error.hpp"

namespace platform {

class JoiningThread {
  public:
    JoiningThread() = default;
    ~JoiningThread() { join(); }
    JoiningThread(const JoiningThread&) = delete;
    JoiningThread& operator=(const JoiningThread&) = delete;

    // The C++ library reports a failed start with a portable error code, not the operating
    // system's, so the error carries the library's own text.
    template <typename Body>
    IoResult<void> start(Body body) {
        try {
            thread_ = std::thread(std::move(body));
        } catch (const std::system_error& error) {
            const bool would_block = error.code() == std::errc::resource_unavailable_try_again;
            return IoError::with_message(would_block ? ErrorKind::WouldBlock : ErrorKind::Other,
                                         error.what());
        }
        return {};
    }
    void join() {
        if (thread_.joinable())
            thread_.join();
    }

  private:
    std::thread thread_;
};

}  // namespace platform
