#pragma once
// The checks a test uses. Each one raises an AssertionFailure with its fixed failure text
// at the position of the check itself.
//
//   CHECK(cond)                      "assertion failed: <cond as written>"
//   CHECK_MSG(cond, fmt, args...)    the formatted message alone
//   CHECK_EQ_MSG(l, r, fmt, args...) "assertion `left == right` failed: <msg>\n  left: ..\n right: .."
//   REQUIRE_VALUE(opt)               the value, or the standard missing-value text
//   REQUIRE_VALUE_MSG(opt, msg)      the value, or msg alone
//   REQUIRE_OK(result)               the value, or the standard error-result text + ": " + debug
//   REQUIRE_OK_MSG(result, msg)      the value, or "<msg>: <debug of the error>"
//   FAIL(fmt, args...)               always raises the formatted message

#include <fmt/format.h>

#include <optional>
#include <source_location>
#include <string>
#include <utility>

#include "failure/assertion.hpp"
#include "failure/debug_form.hpp"
#include "platform/io_error.hpp"

namespace failure {

// The standard texts for the two value-taking operations.
inline constexpr const char* MISSING_VALUE_TEXT = "called `require_value` on an absent value";
inline constexpr const char* ERROR_RESULT_TEXT = "called `require_ok` on an error result";

// Debug forms used by equality checks.
inline std::string debug_of(const std::string& text) { return debug_text(text); }
inline std::string debug_of(const std::optional<std::string>& value) { return debug_optional(value); }

template <typename T>
T require_value(std::optional<T>&& value, const std::source_location& where,
                const char* message = nullptr) {
    if (!value.has_value())
        raise_failure(message != nullptr ? message : MISSING_VALUE_TEXT, SourceLocation::from(where));
    return std::move(*value);
}

template <typename T>
T require_ok(platform::IoResult<T>&& result, const std::source_location& where,
             const char* message = nullptr) {
    if (!result.ok()) {
        const char* prefix = message != nullptr ? message : ERROR_RESULT_TEXT;
        raise_failure(fmt::format("{}: {}", prefix, debug_io_error(result.error())),
                      SourceLocation::from(where));
    }
    return std::move(result).value();
}

inline void require_ok(platform::IoResult<void>&& result, const std::source_location& where,
                       const char* message = nullptr) {
    if (!result.ok()) {
        const char* prefix = message != nullptr ? message : ERROR_RESULT_TEXT;
        raise_failure(fmt::format("{}: {}", prefix, debug_io_error(result.error())),
                      SourceLocation::from(where));
    }
}

template <typename L, typename R>
void check_eq(const L& left, const R& right, const std::string& message,
              const std::source_location& where) {
    if (!(left == right)) {
        raise_failure(fmt::format("assertion `left == right` failed: {}\n  left: {}\n right: {}",
                                  message, debug_of(left), debug_of(right)),
                      SourceLocation::from(where));
    }
}

}  // namespace failure

#define FAILURE_HERE ::failure::SourceLocation::from(std::source_location::current())

#define CHECK(cond)                                                       \
    do {                                                                  \
        if (!(cond)) ::failure::raise_failure("assertion failed: " #cond, FAILURE_HERE); \
    } while (0)

#define CHECK_MSG(cond, ...)                                                           \
    do {                                                                               \
        if (!(cond)) ::failure::raise_failure(::fmt::format(__VA_ARGS__), FAILURE_HERE); \
    } while (0)

#define CHECK_EQ_MSG(left, right, ...) \
    ::failure::check_eq((left), (right), ::fmt::format(__VA_ARGS__), std::source_location::current())

#define FAIL(...) ::failure::raise_failure(::fmt::format(__VA_ARGS__), FAILURE_HERE)

#define REQUIRE_VALUE(opt) ::failure::require_value((opt), std::source_location::current())
#define REQUIRE_VALUE_MSG(opt, msg) \
    ::failure::require_value((opt), std::source_location::current(), (msg))
#define REQUIRE_OK(result) ::failure::require_ok((result), std::source_location::current())
#define REQUIRE_OK_MSG(result, msg) \
    ::failure::require_ok((result), std::source_location::current(), (msg))
