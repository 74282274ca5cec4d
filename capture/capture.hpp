#pragma once
// Per-thread output capture: the buffer a test's output and failure report go to.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace capture {

class CaptureBuffer {
  public:
    void append(std::string_view bytes);
    // A copy of everything written so far.
    std::string contents() const;

    // For writers that must hold the lock across several appends (a failure report).
    std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }
    void append_locked(std::string_view bytes) { bytes_.append(bytes); }
    std::string contents_locked() const { return bytes_; }

  private:
    mutable std::mutex mutex_;
    std::string bytes_;
};

using CaptureHandle = std::shared_ptr<CaptureBuffer>;

// Replaces the calling thread's capture slot and returns what it held.
CaptureHandle set_capture(CaptureHandle buffer);
// The calling thread's capture slot, without changing it.
CaptureHandle current_capture();

// Puts `buffer` in the calling thread's slot (dropping what the slot held) for the life of
// the loan, and leaves the slot empty when it ends. The caller keeps `buffer` alive until
// then; unlike set_capture, the thread then has nothing to clean up when it ends.
class CaptureLoan {
  public:
    explicit CaptureLoan(const CaptureHandle& buffer);
    ~CaptureLoan();
    CaptureLoan(const CaptureLoan&) = delete;
    CaptureLoan& operator=(const CaptureLoan&) = delete;
};

// Routes what threads write through std::cout and std::cerr into their capture buffer
// while their slot holds one; other threads write through to the real streams.
// Idempotent; stays installed for the life of the process.
void route_standard_streams_through_capture();

}  // namespace capture
