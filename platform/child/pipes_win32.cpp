/*
 * Moves a child's pipe data with blocking reads and writes, which PipeThread runs as bodies on
 * native threads. The transfer functions return no status: outcomes show in the sink, in the
 * closed input handle, or in the stop event, which is set when a reader gives up early. Joining
 * breaks a blocked transfer by cancelling it.
 */
#include "platform/child/pipes_win32.hpp"

#include <process.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>

namespace platform::detail {
namespace {

constexpr DWORD READ_CHUNK = 65536;

}  // namespace

IoResult<void> PipeThread::start(std::function<void()> body) {
    // Stored before the thread exists, since run reads it through `this` as soon as the thread
    // begins.
    body_ = std::move(body);
    const auto handle = ::_beginthreadex(nullptr, 0, &PipeThread::run, this, 0, nullptr);
    if (handle == 0)
        return IoError::from_os(static_cast<std::int32_t>(::GetLastError()));
    thread_ = OwnedHandle(reinterpret_cast<HANDLE>(handle));
    return {};
}

bool PipeThread::running() const {
    return thread_.get() != nullptr && ::WaitForSingleObject(thread_.get(), 0) == WAIT_TIMEOUT;
}

void PipeThread::join() {
    if (thread_.get() == nullptr)
        return;
    // Cancelling reaches only I/O in progress at that moment, so it is repeated every 200 ms until
    // the thread ends.
    while (::WaitForSingleObject(thread_.get(), 200) == WAIT_TIMEOUT)
        ::CancelSynchronousIo(thread_.get());
    thread_.reset();
}

unsigned __stdcall PipeThread::run(void* self) {
    static_cast<PipeThread*>(self)->body_();
    return 0;
}

void write_all_then_close(OwnedHandle& input, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // WriteFile takes a 32-bit length, so each call offers at most 1 MiB: 2.5 MiB goes as 1, 1
        // and 0.5 if every write is complete.
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 20));
        DWORD put = 0;
        if (!::WriteFile(input.get(), bytes.data() + written, chunk, &put, nullptr))
            break;
        written += put;
    }
    input.reset();
}

void read_all(const OwnedHandle& output, BoundedSink& sink, HANDLE stop) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[READ_CHUNK]);
    if (buffer == nullptr) {
        ::SetEvent(stop);
        return;
    }
    for (;;) {
        DWORD got = 0;
        // A read cancelled by join fails with another error than a broken pipe, so it empties the
        // sink too.
        if (!::ReadFile(output.get(), buffer.get(), READ_CHUNK, &got, nullptr)) {
            // The write end closing is the pipe's end of file.
            if (::GetLastError() != ERROR_BROKEN_PIPE)
                sink.bytes().clear();
            return;
        }
        if (got == 0)
            return;
        if (!sink.append(buffer.get(), got)) {
            ::SetEvent(stop);
            return;
        }
    }
}

DWORD wait_milliseconds(Deadline deadline) {
    if (!deadline)
        return INFINITE;
    const auto now = std::chrono::steady_clock::now();
    if (now >= *deadline)
        return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
    // Capped one below INFINITE, which would otherwise turn a very distant deadline into an
    // endless wait.
    return left >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(left);
}

}  // namespace platform::detail
