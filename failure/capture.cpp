#include "failure/capture.hpp"

namespace failure {
namespace {

thread_local CaptureHandle capture_slot;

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
    CaptureHandle previous = std::move(capture_slot);
    capture_slot = std::move(buffer);
    return previous;
}

CaptureHandle current_capture() {
    return capture_slot;
}

}  // namespace failure
