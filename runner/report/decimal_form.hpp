#pragma once
// Plain decimal text for doubles as the machine-readable reports write them: the shortest
// digits that read back as the same double, never in exponent notation.

#include <chrono>
#include <string>

namespace runner {

// 2.0 → "2", 0.0015 → "0.0015", 1e-7 → "0.0000001", 1.5e20 → "150000000000000000000".
// Non-finite values come out as "NaN", "inf" and "-inf".
std::string shortest_decimal(double value);

// Whole seconds plus the remaining nanoseconds over 10^9, so that whole seconds stay exact.
double duration_seconds(std::chrono::nanoseconds duration);

// shortest_decimal(duration_seconds(duration)).
std::string seconds_decimal(std::chrono::nanoseconds duration);

}  // namespace runner
