#pragma once
// The seeded shuffle of the test list, and the hash and seed it is built from.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "runner/selection/selection.hpp"

namespace runner {

// SipHash-1-3 with the all-zero key.
std::uint64_t siphash13(std::string_view bytes);
// The seed-driven permutation of the test list (stable for a seed and the names).
void shuffle_tests(std::vector<RunEntry>& tests, std::uint64_t seed);

// SipHash-1-3 of `bytes` under a 128-bit key given as two little-endian halves.
std::uint64_t siphash13_keyed(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

// The digest of the list's names that, with the seed, drives the permutation.
std::uint64_t names_hash(std::span<const std::string_view> names);

// Nanoseconds since 1970-01-01 00:00:00 UTC, low 64 bits; fatal when the clock reads
// earlier.
std::uint64_t clock_seed();

}  // namespace runner
