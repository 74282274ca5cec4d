#include "platform/child/pipes_posix.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <new>

namespace platform::detail {
namespace {

constexpr std::size_t READ_CHUNK = 65536;

// SIGPIPE is blocked on this thread while it writes to a child that may have stopped
// reading, so the failed write cannot end the whole process; a SIGPIPE the writes left
// pending is consumed before the old mask comes back.
class PipeSignalBlock {
  public:
    PipeSignalBlock() {
        sigemptyset(&pipe_signal_);
        sigaddset(&pipe_signal_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_signal_, &old_mask_);
    }
    ~PipeSignalBlock() {
        if (broken_) {
            const timespec no_wait{};
            while (::sigtimedwait(&pipe_signal_, nullptr, &no_wait) == SIGPIPE) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    PipeSignalBlock(const PipeSignalBlock&) = delete;
    PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;
    void note_broken_pipe() { broken_ = true; }

  private:
    sigset_t pipe_signal_;
    sigset_t old_mask_;
    bool broken_ = false;
};

void make_non_blocking(const OwnedFd& fd) {
    if (!fd.valid())
        return;
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
}

// Writes what the pipe takes now. The child exiting without reading (EPIPE) or any other
// write error ends the input; that is not an error of the run.
void write_some(OwnedFd& input, std::string_view bytes, std::size_t& written,
                PipeSignalBlock& signals) {
    while (written < bytes.size()) {
        const ssize_t put = ::write(input.get(), bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EPIPE)
                signals.note_broken_pipe();
            break;
        }
        written += static_cast<std::size_t>(put);
    }
    input.reset();
}

enum class ReadEnd { More, Closed, Stop };

// Reads what is there now into the sink. Stop: the sink refused (limit or memory).
ReadEnd read_some(OwnedFd& stream, BoundedSink& sink, char* buffer) {
    for (;;) {
        const ssize_t got = ::read(stream.get(), buffer, READ_CHUNK);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return ReadEnd::More;
            sink.bytes().clear();
            stream.reset();
            return ReadEnd::Closed;
        }
        if (got == 0) {
            stream.reset();
            return ReadEnd::Closed;
        }
        if (!sink.append(buffer, static_cast<std::size_t>(got)))
            return ReadEnd::Stop;
    }
}

}  // namespace

int poll_timeout(Deadline deadline) {
    if (!deadline)
        return -1;
    const auto now = std::chrono::steady_clock::now();
    if (now >= *deadline)
        return 0;
    // Rounded up, so the wake-up is never before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

PipesEnd pump_child_pipes(ChildPipes& pipes, std::string_view input_bytes, BoundedSink& output,
                          BoundedSink& errors, Deadline deadline) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[READ_CHUNK]);
    if (!buffer)
        return PipesEnd::Stopped;
    PipeSignalBlock signals;
    if (input_bytes.empty())
        pipes.input.reset();
    make_non_blocking(pipes.input);
    make_non_blocking(pipes.output);
    make_non_blocking(pipes.errors);

    std::size_t written = 0;
    while (pipes.output.valid() || pipes.errors.valid()) {
        pollfd fds[3];
        nfds_t count = 0;
        const auto watch = [&](const OwnedFd& fd, short events) {
            if (fd.valid())
                fds[count++] = pollfd{fd.get(), events, 0};
            return fd.get();
        };
        const int input_fd = watch(pipes.input, POLLOUT);
        const int output_fd = watch(pipes.output, POLLIN);
        const int errors_fd = watch(pipes.errors, POLLIN);

        const int timeout = poll_timeout(deadline);
        if (timeout == 0 && deadline)
            return PipesEnd::TimeLimit;
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return PipesEnd::Stopped;  // poll fails only for lack of kernel memory
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == input_fd && input_fd >= 0) {
                write_some(pipes.input, input_bytes, written, signals);
            } else if (fds[i].fd == output_fd && output_fd >= 0) {
                if (read_some(pipes.output, output, buffer.get()) == ReadEnd::Stop)
                    return PipesEnd::Stopped;
            } else if (fds[i].fd == errors_fd && errors_fd >= 0) {
                if (read_some(pipes.errors, errors, buffer.get()) == ReadEnd::Stop)
                    return PipesEnd::Stopped;
            }
        }
    }
    return PipesEnd::Closed;
}

}  // namespace platform::detail
