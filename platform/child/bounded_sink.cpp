/*
 * Copies stream chunks into a string owned by the caller, growing it in steps capped at the limit
 * and turning a failed allocation into a lasting flag.
 */
#include "platform/child/bounded_sink.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace platform {

BoundedSink::BoundedSink(std::string& bytes, std::size_t limit, Reserve reserve)
    : bytes_(bytes), limit_(limit), reserve_(std::move(reserve)) {}

bool BoundedSink::append(const char* data, std::size_t size) noexcept {
    if (out_of_memory_)
        return false;
    // The min keeps this unsigned subtraction from wrapping when the string already holds more
    // than the limit.
    const std::size_t room = limit_ - std::min(limit_, bytes_.size());
    const std::size_t kept = std::min(room, size);
    try {
        const std::size_t needed = bytes_.size() + kept;
        if (needed > bytes_.capacity()) {
            // Doubling, but never past the limit, so a stream near its limit does not ask
            // for twice that.
            const std::size_t grown = std::min(limit_, std::max(needed, bytes_.capacity() * 2));
            if (reserve_)
                reserve_(bytes_, grown);
            else
                bytes_.reserve(grown);
        }
        bytes_.append(data, kept);
    } catch (const std::bad_alloc&) {
        // Never reset, so later calls return at once; this chunk is not counted in dropped_.
        out_of_memory_ = true;
        return false;
    } catch (const std::length_error&) {
        out_of_memory_ = true;
        return false;
    }
    // With limit 10, 8 bytes held and 5 arriving, 2 are kept and 3 counted.
    dropped_ += size - kept;
    return dropped_ == 0;
}

}  // namespace platform
