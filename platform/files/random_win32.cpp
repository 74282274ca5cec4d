#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include "platform/files/random.hpp"

namespace platform {

std::optional<std::uint64_t> secure_random_u64() {
    std::uint64_t value = 0;
    const NTSTATUS status = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value),
                                              sizeof value, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0)
        return std::nullopt;
    return value;
}

}  // namespace platform
