#pragma once
// A many-producer, one-consumer queue whose consumer sleeps until a value arrives or a
// deadline passes. Shared by pointer so that producers outliving the consumer can still
// send. With room reserved by the consumer, a send allocates nothing on the sending thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace runner {

template <typename T>
class Channel {
  public:
    using Clock = std::chrono::steady_clock;

    // Makes room for `count` values waiting at once: sends then never allocate while no
    // more than that many wait. Values taken leave room that is reused, never freed.
    void reserve(std::size_t count) {
        std::lock_guard guard(mutex_);
        // Taken values are cleared away once they are as many as those still waiting, so
        // the queue holds fewer than twice as many values as ever wait at once.
        queue_.reserve(2 * count);
    }

    void send(T value) {
        {
            std::lock_guard guard(mutex_);
            queue_.push_back(std::move(value));
        }
        arrived_.notify_one();
    }

    T receive() {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [this] { return head_ < queue_.size(); });
        return pop_front();
    }

    // Nothing when the deadline passed first; a deadline in the past returns at once.
    std::optional<T> receive_until(Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_until(lock, deadline, [this] { return head_ < queue_.size(); }))
            return std::nullopt;
        return pop_front();
    }

  private:
    T pop_front() {
        T value = std::move(queue_[head_]);
        ++head_;
        const std::size_t waiting = queue_.size() - head_;
        if (head_ >= waiting) {
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        return value;
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<T> queue_;  // values before head_ have been taken
    std::size_t head_ = 0;
};

}  // namespace runner
