#pragma once
// What the suite promises the hook: checked first, so a suite that drives the tool wrongly
// is told so instead of passing or failing for the wrong reason.

#include <optional>
#include <string>
#include <string_view>

namespace standin {

// The first broken promise about the environment, or nothing.
std::optional<std::string> environment_violation();

// The first broken promise about the input bytes, or nothing.
std::optional<std::string> input_violation(std::string_view input);

}  // namespace standin
