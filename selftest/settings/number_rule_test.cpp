/*
 * Runs parse_number over a table of texts and limits. The outcome function turns either result,
 * value or error, into a string, so one column can hold both expectations.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runner/options/number_rule.hpp"

namespace {

struct NumberCase {
    std::string text;
    std::uint64_t max;
    std::string expected;  // the value, or the error text
};

// Values are compared in plain decimal form, so "007" has to come back as "7" and "+4" as "4".
std::string outcome(const runner::NumberResult& result) {
    if (const auto* value = std::get_if<std::uint64_t>(&result))
        return std::to_string(*value);
    return std::string(std::get<runner::NumberError>(result).text);
}

TEST(NumberRule, AcceptsDigitsWithOnePlusAndRejectsEverythingElse) {
    const std::string empty = "cannot parse integer from empty string";
    const std::string invalid = "invalid digit found in string";
    const std::string too_large = "number too large to fit in target type";
    // The limit is inclusive: 255 passes with a maximum of 255 and 256 does not. A lone sign
    // counts as an invalid digit, not as empty text. In the last row twenty nines already exceed
    // the 64-bit maximum before the "a" is reached, so the size error wins.
    const NumberCase cases[] = {
        {"0", UINT64_MAX, "0"},
        {"42", UINT64_MAX, "42"},
        {"+4", UINT64_MAX, "4"},
        {"007", UINT64_MAX, "7"},
        {"18446744073709551615", UINT64_MAX, "18446744073709551615"},
        {"18446744073709551616", UINT64_MAX, too_large},
        {"99999999999999999999999", UINT64_MAX, too_large},
        {"255", 255, "255"},
        {"256", 255, too_large},
        {"", UINT64_MAX, empty},
        {"+", UINT64_MAX, invalid},
        {"-", UINT64_MAX, invalid},
        {"-1", UINT64_MAX, invalid},
        {"-0", UINT64_MAX, invalid},
        {"++1", UINT64_MAX, invalid},
        {" 1", UINT64_MAX, invalid},
        {"1 ", UINT64_MAX, invalid},
        {"1,5", UINT64_MAX, invalid},
        {"0x10", UINT64_MAX, invalid},
        {"١", UINT64_MAX, invalid},
        // The first problem from the left decides.
        {"1a99999999999999999999", UINT64_MAX, invalid},
        {"99999999999999999999a", UINT64_MAX, too_large},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(runner::parse_number(c.text, c.max)), c.expected) << '"' << c.text << '"';
    }
}

}  // namespace
