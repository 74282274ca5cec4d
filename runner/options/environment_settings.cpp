/*
 * Turns environment variables into typed settings values. The optional settings yield nothing when
 * their variable is unset, so callers can fall back to a default, while text that is set but
 * malformed ends in FAIL instead of being ignored. Numbers go through parse_number, which gives
 * the variables the same digit rules as the command line. Nothing is cached, so each call reads
 * the environment again.
 */
#include "runner/options/environment_settings.hpp"

#include <chrono>
#include <string>

#include "failure/checks.hpp"
#include "platform/process/environment.hpp"
#include "runner/options/number_rule.hpp"

namespace runner {

namespace {

// The largest count that survives the multiplication by 1,000,000 is 9,223,372,036,854 ms, about
// 292 years. One more would overflow the signed 64-bit nanosecond count.
std::chrono::nanoseconds milliseconds_to_duration(std::uint64_t ms) {
    constexpr std::uint64_t max_ms =
        static_cast<std::uint64_t>(std::chrono::nanoseconds::max().count()) / 1'000'000;
    // Absurdly long thresholds are the same as no threshold; saturate rather than wrap.
    if (ms > max_ms)
        return std::chrono::nanoseconds::max();
    return std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}

std::uint64_t threshold_part(std::string_view variable, std::string_view part) {
    const NumberResult parsed = parse_number(part);
    if (const auto* value = std::get_if<std::uint64_t>(&parsed))
        return *value;
    // The function has no return after this, so it relies on FAIL not coming back.
    FAIL("Duration value in variable {} is expected to be a number, but got {}", variable, part);
}

void read_threshold(std::string_view variable, TimeThreshold& threshold) {
    const std::optional<std::string> text = platform::env_var(variable);
    if (!text)
        return;
    // Only the first comma splits. `500,2000` gives 500 and 2000, but `1,2,3` leaves `2,3` as the
    // second part, which is no number. Spaces are not trimmed, so `500, 2000` fails too.
    const auto comma = text->find(',');
    if (comma == std::string::npos) {
        FAIL("Duration variable {} expected to have 2 numbers separated by comma, but got {}",
             variable, *text);
    }
    const std::uint64_t warn = threshold_part(variable, std::string_view(*text).substr(0, comma));
    const std::uint64_t critical =
        threshold_part(variable, std::string_view(*text).substr(comma + 1));
    // Compared in raw milliseconds, before saturation could make two different values equal. Equal
    // times are allowed.
    if (warn > critical)
        FAIL("Test execution warn time should be less or equal to the critical time");
    threshold = {milliseconds_to_duration(warn), milliseconds_to_duration(critical)};
}

}  // namespace

bool env_flag(std::string_view name) {
    const std::optional<std::string> value = platform::env_var(name);
    // Only the exact text `0` switches the flag off; `false` and `00` both count as on.
    return value.has_value() && *value != "0";
}

std::optional<std::uint64_t> env_shuffle_seed() {
    const std::optional<std::string> text = platform::env_var("TEST_SHUFFLE_SEED");
    if (!text)
        return std::nullopt;
    const NumberResult parsed = parse_number(*text);
    if (const auto* seed = std::get_if<std::uint64_t>(&parsed))
        return *seed;
    FAIL("TEST_SHUFFLE_SEED is `{}`, should be a number.", *text);
}

TimeOptions env_time_options(bool error_on_excess) {
    TimeOptions options;
    options.error_on_excess = error_on_excess;
    read_threshold("TEST_TIME_UNIT", options.unit);
    read_threshold("TEST_TIME_INTEGRATION", options.integration);
    read_threshold("TEST_TIME_DOCTEST", options.doc);
    return options;
}

std::optional<std::size_t> env_test_threads() {
    const std::optional<std::string> text = platform::env_var("TEST_THREADS");
    if (!text)
        return std::nullopt;
    // Capping at SIZE_MAX here is what makes the cast at the end lossless.
    const NumberResult parsed = parse_number(*text, SIZE_MAX);
    const auto* count = std::get_if<std::uint64_t>(&parsed);
    if (count == nullptr || *count == 0) {
        FAIL("TEST_THREADS is `{}`, should be a positive integer.", *text);
    }
    return static_cast<std::size_t>(*count);
}

bool env_no_color() {
    return platform::env_var_not_empty("NO_COLOR");
}

}  // namespace runner
