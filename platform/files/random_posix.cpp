/*
 * Fills a 64-bit value from getrandom, giving nothing on any error but an interruption.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/files/random.hpp"

namespace platform {

std::optional<std::uint64_t> secure_random_u64() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t filled = 0;
    while (filled < sizeof value) {
        // The request may be met in part: after 5 bytes, the next call asks for 3 at offset 5.
        const ssize_t got = ::getrandom(bytes + filled, sizeof value - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(got);
    }
    return value;
}

}  // namespace platform
