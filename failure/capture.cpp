#include "failure/capture.hpp"

namespace failure {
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

}  // namespace failure
