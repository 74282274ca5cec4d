#include "runner/options/number_rule.hpp"

namespace runner {

NumberResult parse_number(std::string_view text, std::uint64_t max) {
    if (text.empty())
        return NumberError{EMPTY_NUMBER_TEXT};
    std::string_view digits = text;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        // A lone sign has no digits at all, which reads as a bad digit rather than as empty.
        if (digits.empty())
            return NumberError{INVALID_DIGIT_TEXT};
    }
    std::uint64_t value = 0;
    // Left to right, so the first problem in the text is the one reported.
    for (char c : digits) {
        if (c < '0' || c > '9')
            return NumberError{INVALID_DIGIT_TEXT};
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10)
            return NumberError{NUMBER_TOO_LARGE_TEXT};
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace runner
