#pragma once
// The fixed texts of the gate in front of the unstable options.

#include <string_view>

namespace runner {

// Set with any value, it allows the unlock option in a build that does not allow it.
inline constexpr std::string_view UNSTABLE_ENV_MARKER = "ALLOW_UNSTABLE_OPTIONS";

// Ends "the option `X` is only accepted".
inline constexpr std::string_view UNLOCK_REFUSED_PHRASE =
    " in builds that allow unstable features, or with ALLOW_UNSTABLE_OPTIONS set";

// Ends every "The \"...\" flag is only accepted" message.
inline constexpr std::string_view GATE_PHRASE =
    " together with -X experimental, in builds that allow unstable features or with "
    "ALLOW_UNSTABLE_OPTIONS set";

}  // namespace runner
