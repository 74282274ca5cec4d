#include "capture/capture.hpp"

#include <iostream>
#include <mutex>
#include <streambuf>

namespace capture {
namespace {

// The slot is either a handle lent by a CaptureLoan or a handle of its own. Only the own
// handle has a destructor, and a thread registers that destructor the first time it touches
// the handle; a worker whose test only borrows the slot never does.
thread_local const CaptureHandle* lent_slot = nullptr;
thread_local bool own_slot_used = false;
thread_local CaptureHandle own_slot;

void empty_own_slot() {
    if (own_slot_used) {
        own_slot.reset();
        own_slot_used = false;
    }
}

}  // namespace

void CaptureBuffer::append(std::string_view bytes) {
    std::lock_guard guard(mutex_);
    bytes_.append(bytes);
}

std::string CaptureBuffer::contents() const {
    std::lock_guard guard(mutex_);
    return bytes_;
}

CaptureHandle set_capture(CaptureHandle buffer) {
    CaptureHandle previous = current_capture();
    lent_slot = nullptr;
    empty_own_slot();
    if (buffer) {
        own_slot = std::move(buffer);
        own_slot_used = true;
    }
    return previous;
}

CaptureHandle current_capture() {
    if (lent_slot != nullptr)
        return *lent_slot;
    if (own_slot_used)
        return own_slot;
    return nullptr;
}

CaptureLoan::CaptureLoan(const CaptureHandle& buffer) {
    empty_own_slot();
    lent_slot = &buffer;
}

CaptureLoan::~CaptureLoan() {
    lent_slot = nullptr;
    empty_own_slot();
}

namespace {

// An unbuffered stream buffer: each write goes to the writing thread's capture buffer when
// its slot holds one, else to the stream's original buffer.
class DispatchingStreambuf final : public std::streambuf {
  public:
    explicit DispatchingStreambuf(std::streambuf* original) : original_(original) {}

  protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        if (CaptureHandle buffer = current_capture()) {
            buffer->append(std::string_view(bytes, static_cast<std::size_t>(count)));
            return count;
        }
        return original_->sputn(bytes, count);
    }

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

    int sync() override { return original_->pubsync(); }

  private:
    std::streambuf* original_;
};

}  // namespace

void route_standard_streams_through_capture() {
    // Once, through a function-local static rather than std::call_once: in the Clang build
    // for Windows, call_once's inline code reaches libstdc++'s emulated thread-local
    // variables, which Clang's native thread-local storage cannot link to.
    [[maybe_unused]] static const bool installed = [] {
        // Never destroyed: the streams may still be flushed after static destruction.
        auto* out = new DispatchingStreambuf(std::cout.rdbuf());
        auto* err = new DispatchingStreambuf(std::cerr.rdbuf());
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
        return true;
    }();
}

}  // namespace capture
