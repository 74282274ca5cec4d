#pragma once
// The floods: output of the shapes that are hardest on a reader of the tool's output, at a
// size the environment sets, printed instead of an answer.

#include <cstddef>

#include "standin/fault_mode.hpp"

namespace standin {

// Bytes a flood prints on each stream it uses, when this variable holds a number;
// otherwise DEFAULT_FLOOD_BYTES, just under the suite's 64 MiB limit per stream.
inline constexpr const char* FLOOD_BYTES_VARIABLE = "ZORBEL_STANDIN_FLOOD_BYTES";
inline constexpr std::size_t DEFAULT_FLOOD_BYTES = std::size_t{60} << 20;

bool is_flood(FaultMode mode);

// Prints the flood of `mode` and ends the process with status 0, or 3 when a write failed.
[[noreturn]] void print_flood(FaultMode mode);

}  // namespace standin
