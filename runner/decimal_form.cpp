/*
 * Writes doubles and durations as plain decimal text without an exponent. fmt picks the shortest
 * digits that read back as the same value, and expand_exponent is needed only when fmt chose the
 * exponent form. Durations become a double count of seconds first and then take the same path.
 */
#include "runner/decimal_form.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <string_view>

namespace runner {
namespace {

// Rewrites fmt's shortest form "d.ddde±x" as plain digits with the point moved x places.
std::string expand_exponent(std::string_view shortest) {
    std::string sign;
    if (!shortest.empty() && shortest.front() == '-') {
        sign = "-";
        shortest.remove_prefix(1);
    }
    // The caller has made sure there is an 'e'. stoi accepts either sign after it, as in "-07" or
    // "+20".
    const std::size_t e = shortest.find('e');
    const std::string_view mantissa = shortest.substr(0, e);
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
    // Position of the point counted from the first digit. "1.5e-07" gives digits "15" and point 1
    // - 7 = -6, so "0.00000015"; "1.5e+20" gives point 21 and 19 zeros after "15".
    const std::ptrdiff_t point = integer_digits + exponent;
    const auto length = static_cast<std::ptrdiff_t>(digits.size());

    std::string plain = sign;
    if (point <= 0) {
        plain += "0.";
        plain.append(static_cast<std::size_t>(-point), '0');
        plain += digits;
    } else if (point >= length) {
        plain += digits;
        plain.append(static_cast<std::size_t>(point - length), '0');
    } else {
        plain.append(digits, 0, static_cast<std::size_t>(point));
        plain += '.';
        plain.append(digits, static_cast<std::size_t>(point));
    }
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
    // Converting the whole seconds apart keeps nanoseconds that one large count would lose, since
    // a double holds integers exactly only up to 2^53 (about 104 days in nanoseconds).
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto rest = duration - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(rest.count()) / 1e9;
}

std::string seconds_decimal(std::chrono::nanoseconds duration) {
    return shortest_decimal(duration_seconds(duration));
}

}  // namespace runner
