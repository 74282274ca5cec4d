#pragma once
// A many-producer, one-consumer queue whose consumer sleeps until a value arrives or a
// deadline passes. Shared by pointer so that producers outliving the consumer can still
// send.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace runner {

template <typename T>
class Channel {
  public:
    using Clock = std::chrono::steady_clock;

    void send(T value) {
        {
            std::lock_guard guard(mutex_);
            queue_.push_back(std::move(value));
        }
        arrived_.notify_one();
    }

    T receive() {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [this] { return !queue_.empty(); });
        return pop_front();
    }

    // Nothing when the deadline passed first; a deadline in the past returns at once.
    std::optional<T> receive_until(Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_until(lock, deadline, [this] { return !queue_.empty(); }))
            return std::nullopt;
        return pop_front();
    }

  private:
    T pop_front() {
        T value = std::move(queue_.front());
        queue_.pop_front();
        return value;
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<T> queue_;
};

}  // namespace runner
