#pragma once
#include <string>

#include "standin/fault_mode.hpp"
#include "standin/hook_input.hpp"

namespace standin {

// The version the stand-in reports when TAVRIN_OVERRIDE_PKG_VERSION does not name one.
inline constexpr const char* STANDIN_VERSION = "0.3.1";

// One `zorbel hook-check` run for the host whose home is `home`: decides whether to offer
// the primer, writes the answer and the sentinel. Returns the exit status.
int answer_hook_check(const std::string& home, const HookInput& input, FaultMode mode);

}  // namespace standin
