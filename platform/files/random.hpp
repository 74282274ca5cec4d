#pragma once
#include <cstdint>
#include <optional>

namespace platform {

// 64 bits from the system's secure random source, when one is available.
std::optional<std::uint64_t> secure_random_u64();

}  // namespace platform
