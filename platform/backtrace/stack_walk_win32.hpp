#pragma once
// The calling thread's stack on Windows, as addresses, for both ways of naming frames
// (libbacktrace in GCC and Clang builds, DbgHelp in MSVC builds).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::detail {

// The address of each call on the calling thread's stack, from the caller's own frame
// outwards, at most `max_frames` of them: each return address less one, so a lookup finds
// the call itself.
std::vector<std::uintptr_t> call_addresses(std::size_t max_frames);

}  // namespace platform::detail
