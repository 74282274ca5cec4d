#pragma once
// How many descriptors (POSIX) or handles (Windows) this process has open, so a test can
// show that running something leaked none.

#include <cstddef>
#include <optional>

namespace selftest {

// Nothing when the count cannot be read.
std::optional<std::size_t> open_handle_count();

}  // namespace selftest
