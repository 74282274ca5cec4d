#pragma once
// Expanding capability strings with the terminfo parameter language (%p1%d and friends).

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/errors/io_error.hpp"

namespace runner {

using TerminfoParam = std::variant<std::int32_t, std::string>;

// The bytes to send for `capability` with up to nine parameters (missing ones are 0).
// A string that cannot be expanded (bad operator, stack underflow, wrong operand type,
// division by zero, absurd field width, an expansion of more than 64 KiB) gives an
// InvalidData error.
platform::IoResult<std::string> expand_capability(std::string_view capability,
                                                  std::vector<TerminfoParam> params = {});

}  // namespace runner
