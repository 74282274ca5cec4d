#pragma once
// The seeded shuffle of the test list. Declarations of siphash13 and shuffle_tests are in
// runner/selection.hpp; these are the pieces they are built from.

#include <cstdint>
#include <span>
#include <string_view>

namespace runner {

// SipHash-1-3 of `bytes` under a 128-bit key given as two little-endian halves.
std::uint64_t siphash13_keyed(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

// The digest of the list's names that, with the seed, drives the permutation.
std::uint64_t names_hash(std::span<const std::string_view> names);

// Nanoseconds since 1970-01-01 00:00:00 UTC, low 64 bits; fatal when the clock reads
// earlier.
std::uint64_t clock_seed();

}  // namespace runner
