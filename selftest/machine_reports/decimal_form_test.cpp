#include "runner/report/decimal_form.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

using namespace std::chrono_literals;

struct DecimalCase {
    double value;
    const char* expected;
};

TEST(ShortestDecimal, WritesPlainDigitsWithoutExponent) {
    const DecimalCase cases[] = {
        {2.0, "2"},
        {0.0, "0"},
        {0.0015, "0.0015"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123.456, "123.456"},
        {1e-7, "0.0000001"},
        {1.25e-10, "0.000000000125"},
        {1.5e20, "150000000000000000000"},
        {1e16, "10000000000000000"},
        {1e23, "100000000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {-2.5e-5, "-0.000025"},
        {-3.0, "-3"},
        {5e-324,
         "0.000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000005"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runner::shortest_decimal(c.value), c.expected) << c.value;
}

TEST(ShortestDecimal, LargestDoubleHasItsSeventeenDigitsThenZeros) {
    const std::string text = runner::shortest_decimal(std::numeric_limits<double>::max());
    EXPECT_EQ(text, "17976931348623157" + std::string(292, '0'));
}

TEST(ShortestDecimal, NonFiniteValuesAreNamed) {
    EXPECT_EQ(runner::shortest_decimal(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(runner::shortest_decimal(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(runner::shortest_decimal(-std::numeric_limits<double>::infinity()), "-inf");
}

// The significant digits of a decimal text: sign, point, exponent and the zeros around
// the digits removed.
std::string significant_digits(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c == 'e')
            break;
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return "0";
    digits.erase(0, first);
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

TEST(ShortestDecimal, ReadsBackAsTheSameDoubleWithTheShortestDigits) {
    std::mt19937_64 bits(20240611);
    for (int i = 0; i < 20000; ++i) {
        const double value = std::bit_cast<double>(bits());
        if (!std::isfinite(value))
            continue;
        const std::string text = runner::shortest_decimal(value);
        SCOPED_TRACE(text);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos);
        if (text.find('.') != std::string::npos) {
            ASSERT_NE(text.back(), '0');
            ASSERT_NE(text.back(), '.');
        }
        double read_back = 0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), read_back);
        ASSERT_EQ(parsed.ec, std::errc());
        ASSERT_EQ(parsed.ptr, text.data() + text.size());
        ASSERT_EQ(std::bit_cast<std::uint64_t>(read_back), std::bit_cast<std::uint64_t>(value));
        ASSERT_EQ(significant_digits(text), significant_digits(fmt::format("{}", value)));
    }
}

struct SecondsCase {
    std::chrono::nanoseconds duration;
    const char* expected;
};

TEST(SecondsDecimal, WholeSecondsPlusNanoseconds) {
    const SecondsCase cases[] = {
        {2s, "2"},
        {0ns, "0"},
        {1500us, "0.0015"},
        {1ns, "0.000000001"},
        {3s + 7ns, "3.000000007"},
        {123456789123456789ns, "123456789.12345679"},
        {std::chrono::hours(24 * 365 * 200), "6307200000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runner::seconds_decimal(c.duration), c.expected) << c.duration.count();
}

}  // namespace
