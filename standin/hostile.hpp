#pragma once
// The hostile behaviours: a tool that never ends, one that prints without end, one that
// leaves a process behind holding its output open, and one that locks parts of its home
// down.

#include "standin/fault_mode.hpp"

namespace standin {

// The file the hang mode creates in the home before it starts to hang.
inline constexpr const char* HANGING_MARK = "standin-hanging";

// Acts out a hostile mode before the hook's work. Returns only for modes that go on to
// answer normally; false when that mode's set-up failed.
[[nodiscard]] bool act_hostile(FaultMode mode);

}  // namespace standin
