/*
 * Owns one descriptor, with -1 for none, and passes it on by move; declaring the moves also rules
 * out copies, so two objects do not close the same number.
 */
#pragma once
// A file descriptor closed by scope (POSIX builds only).

#include <unistd.h>

namespace platform {

class OwnedFd {
  public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) {
            // The descriptor held so far is closed before it is overwritten, or it would leak.
            reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

}  // namespace platform
