#pragma once
// The hostile behaviours: a tool that never ends, one that prints without end, one that
// leaves a process behind holding its output open, ones that leave a helper running after
// they answered (in their process group, or in a session of its own), and one that locks
// parts of its home down.

#include "standin/fault_mode.hpp"

namespace standin {

// The file the hang mode creates in the home before it starts to hang.
inline constexpr const char* HANGING_MARK = "standin-hanging";

// The argument that makes the stand-in the helper the helper modes leave running, and the
// directory the helper keeps creating in the home while it runs.
inline constexpr const char* HELPER_ARGUMENT = "background-helper";
inline constexpr const char* HELPER_MARK = "helper-was-here";

// Where the helper modes note each helper they start, as a file named after its process
// id, when this environment variable names a directory.
inline constexpr const char* HELPER_RECORDS_VARIABLE = "ZORBEL_STANDIN_RECORDS";

// Acts out a hostile mode or a flood (standin/flood.hpp) before the hook's work. Returns only for
// modes that go on to answer normally; false when that mode's set-up failed.
[[nodiscard]] bool act_hostile(FaultMode mode);

// The helper: for a minute at most, keeps creating HELPER_MARK in the home (and the home
// itself, when it is gone), so a home removed while a helper still runs reappears.
int run_background_helper();

}  // namespace standin
