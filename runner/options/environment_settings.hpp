#pragma once
// Settings read from environment variables. A bad value is fatal: it raises a failure on
// the calling thread, which ends the process with status 101.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runner/options/settings.hpp"

namespace runner {

// Set with any value except "0" (TEST_NOCAPTURE, TEST_SHUFFLE).
bool env_flag(std::string_view name);

// TEST_SHUFFLE_SEED, when set.
std::optional<std::uint64_t> env_shuffle_seed();

// TEST_TIME_UNIT, TEST_TIME_INTEGRATION and TEST_TIME_DOCTEST over the defaults, in that
// order.
TimeOptions env_time_options(bool error_on_excess);

// TEST_THREADS, when set.
std::optional<std::size_t> env_test_threads();

// NO_COLOR present and not empty, whatever its value (the no-color.org convention): no
// automatic colour. Never fatal.
bool env_no_color();

}  // namespace runner
