#pragma once
// The helpers that serve a child's pipes on Windows, one thread per pipe: its input
// written, each output collected into a bounded sink (Windows builds only).

#include <windows.h>

#include <functional>
#include <string_view>

#include "platform/child/bounded_sink.hpp"
#include "platform/child/child_process.hpp"
#include "platform/errors/io_error.hpp"
#include "platform/owned_handle_win32.hpp"

namespace platform::detail {

// A helper thread of a child's pipes, as a native thread so that its end can be waited for
// together with the child's and its blocking I/O can be cancelled. Always joined.
class PipeThread {
  public:
    PipeThread() = default;
    ~PipeThread() { join(); }
    PipeThread(const PipeThread&) = delete;
    PipeThread& operator=(const PipeThread&) = delete;

    IoResult<void> start(std::function<void()> body);
    HANDLE handle() const { return thread_.get(); }
    bool running() const;
    // Waits for the thread, cancelling its blocking I/O from time to time, for the case that
    // a process outside the child's job still holds a pipe end open.
    void join();

  private:
    static unsigned __stdcall run(void* self);

    std::function<void()> body_;
    OwnedHandle thread_;
};

// Writes all of `bytes`, then closes `input`. A failed write (the child exited without
// reading) ends the writing; it is not an error.
void write_all_then_close(OwnedHandle& input, std::string_view bytes);

// Reads until end of file, a read error (no output, as callers treat it) or a sink that
// refuses more; the last wakes the waiting thread through `stop`.
void read_all(const OwnedHandle& output, BoundedSink& sink, HANDLE stop);

// Milliseconds until the deadline for the wait functions: INFINITE without one, 0 once it
// has passed.
DWORD wait_milliseconds(Deadline deadline);

}  // namespace platform::detail
