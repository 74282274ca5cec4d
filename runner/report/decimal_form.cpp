/*
 * Writes doubles as plain digits without an exponent, and durations as seconds in that form. The
 * digits come from fmt's shortest form, which reads back to the same value; only text with an
 * exponent goes through expand_exponent.
 */
#include "runner/report/decimal_form.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <string_view>

namespace runner {
namespace {

// Rewrites fmt's shortest form "d.ddde±x" as plain digits with the point moved x places.
std::string expand_exponent(std::string_view shortest) {
    const bool negative = !shortest.empty() && shortest.front() == '-';
    if (negative)
        shortest.remove_prefix(1);
    const std::size_t e = shortest.find('e');
    const std::string_view mantissa = shortest.substr(0, e);
    // stoi takes the sign and leading zeros: "+16" gives 16, "-07" gives -7.
    const int exponent = std::stoi(std::string(shortest.substr(e + 1)));

    std::string digits;
    std::ptrdiff_t integer_digits = 0;
    bool seen_point = false;
    for (char c : mantissa) {
        if (c == '.') {
            seen_point = true;
            continue;
        }
        digits.push_back(c);
        if (!seen_point)
            ++integer_digits;
    }
    // How many digits stand before the point in the result; zero or less means the number starts
    // with "0.". For "1.25e-07" it is 1 - 7 = -6, so six zeros precede 125: 0.000000125.
    const std::ptrdiff_t point = integer_digits + exponent;
    const auto length = static_cast<std::ptrdiff_t>(digits.size());

    // Built character by character: GCC 12 warns falsely about string appends here.
    std::string plain;
    const auto put = [&plain](char c, std::ptrdiff_t times) {
        for (std::ptrdiff_t i = 0; i < times; ++i)
            plain.push_back(c);
    };
    if (negative)
        plain.push_back('-');
    if (point <= 0) {
        put('0', 1);
        put('.', 1);
        put('0', -point);
    }
    for (std::ptrdiff_t i = 0; i < length; ++i) {
        if (i == point && point > 0)
            plain.push_back('.');
        plain.push_back(digits[static_cast<std::size_t>(i)]);
    }
    // Fills up to the point when the digits run out: "1.5e+16" has point 17 and two digits, so 15
    // zeros follow. A negative count adds nothing.
    put('0', point - length);
    return plain;
}

}  // namespace

std::string shortest_decimal(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    std::string shortest = fmt::format("{}", value);
    if (shortest.find('e') == std::string::npos)
        return shortest;
    return expand_exponent(shortest);
}

double duration_seconds(std::chrono::nanoseconds duration) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto rest = duration - whole;
    // Converting whole seconds apart from the rest keeps long durations precise, as a nanosecond
    // count beyond 2^53 may not fit a double exactly.
    return static_cast<double>(whole.count()) + static_cast<double>(rest.count()) / 1e9;
}

std::string seconds_decimal(std::chrono::nanoseconds duration) {
    return shortest_decimal(duration_seconds(duration));
}

}  // namespace runner
