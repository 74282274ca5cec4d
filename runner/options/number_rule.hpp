#pragma once
// The one way the runner reads a number from a command-line value or an environment
// variable: decimal digits, optionally after one plus sign, that fit the target type.

#include <cstdint>
#include <string_view>
#include <variant>

namespace runner {

struct NumberError {
    // "cannot parse integer from empty string" and the like, embedded in rejections.
    std::string_view text;
};

using NumberResult = std::variant<std::uint64_t, NumberError>;

// Parses `text` as an unsigned number no larger than `max`.
NumberResult parse_number(std::string_view text, std::uint64_t max = UINT64_MAX);

inline constexpr std::string_view EMPTY_NUMBER_TEXT = "cannot parse integer from empty string";
inline constexpr std::string_view INVALID_DIGIT_TEXT = "invalid digit found in string";
inline constexpr std::string_view NUMBER_TOO_LARGE_TEXT = "number too large to fit in target type";

}  // namespace runner
