#pragma once
// The checks a test uses. Each one raises an AssertionFailure with its fixed failure text
// at the position of the check itself.
//
//   CHECK(cond)                      "assertion failed: <cond as written>"
//   CHECK_MSG(cond, fmt, args...)    the formatted message alone
//   CHECK_EQ_MSG(l, r, fmt, args...) "assertion `left == right` failed: <msg>"
//                                    + "\n  left: <debug>\n right: <debug>"
//   REQUIRE_VALUE(opt)               the value, or the standard missing-value text
//   REQUIRE_VALUE_MSG(opt, msg)      the value, or msg alone
//   REQUIRE_OK(result)               the value, or the standard error-result text + ": " + debug
//   REQUIRE_OK_MSG(result, msg)      the value, or "<msg>: <debug of the error>"
//   FAIL(fmt, args...)               always raises the formatted message
//
// GoogleTest defines its own FAIL; code that includes both compiles with
// GTEST_DONT_DEFINE_FAIL=1.

#include <fmt/format.h>

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "failure/assertion.hpp"
#include "failure/debug_form.hpp"
#include "platform/errors/io_error.hpp"

namespace failure {

// The standard texts for the two value-taking operations.
inline constexpr const char* MISSING_VALUE_TEXT = "called `require_value` on an absent value";
inline constexpr const char* ERROR_RESULT_TEXT = "called `require_ok` on an error result";

// Debug forms used by equality checks.
inline std::string debug_of(std::string_view text) {
    return debug_text(text);
}
inline std::string debug_of(const std::string& text) {
    return debug_text(text);
}
inline std::string debug_of(const char* text) {
    return debug_text(text);
}
inline std::string debug_of(const std::optional<std::string>& value) {
    return debug_optional(value);
}
inline std::string debug_of(const platform::ExitStatus& status) {
    return debug_exit_status(status);
}
inline std::string debug_of(const platform::IoError& error) {
    return debug_io_error(error);
}
template <typename Integer>
requires std::is_integral_v<Integer> std::string debug_of(Integer value) {
    if constexpr (std::is_same_v<Integer, bool>)
        return value ? "true" : "false";
    else
        return fmt::format("{}", value);
}

// The value of an optional, or a failure at the caller's position. An lvalue gives a
// reference into it; an rvalue gives the value itself, so nothing dangles.
template <typename Optional>
auto require_value(Optional&& value, const std::source_location& where,
                   const char* message = nullptr)
    -> std::conditional_t<std::is_lvalue_reference_v<Optional>, decltype(*value),
                          typename std::remove_cvref_t<Optional>::value_type> {
    if (!value.has_value())
        raise_failure(message != nullptr ? message : MISSING_VALUE_TEXT,
                      SourceLocation::from(where));
    return *std::forward<Optional>(value);
}

template <typename Result>
[[noreturn]] void raise_error_result(const Result& result, const std::source_location& where,
                                     const char* message) {
    const char* prefix = message != nullptr ? message : ERROR_RESULT_TEXT;
    raise_failure(fmt::format("{}: {}", prefix, debug_io_error(result.error())),
                  SourceLocation::from(where));
}

// The value of a result, or a failure at the caller's position showing the error.
template <typename T>
T& require_ok(platform::IoResult<T>& result, const std::source_location& where,
              const char* message = nullptr) {
    if (!result.ok())
        raise_error_result(result, where, message);
    return result.value();
}

template <typename T>
const T& require_ok(const platform::IoResult<T>& result, const std::source_location& where,
                    const char* message = nullptr) {
    if (!result.ok())
        raise_error_result(result, where, message);
    return result.value();
}

template <typename T>
requires(!std::is_void_v<T>) T
    require_ok(platform::IoResult<T>&& result, const std::source_location& where,
               const char* message = nullptr) {
    if (!result.ok())
        raise_error_result(result, where, message);
    return std::move(result).value();
}

inline void require_ok(const platform::IoResult<void>& result, const std::source_location& where,
                       const char* message = nullptr) {
    if (!result.ok())
        raise_error_result(result, where, message);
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

// Variadic so a condition with a top-level comma (a template argument list) still works.
#define CHECK(...)                                                                     \
    do {                                                                               \
        if (!(__VA_ARGS__))                                                            \
            ::failure::raise_failure("assertion failed: " #__VA_ARGS__, FAILURE_HERE); \
    } while (0)

#define CHECK_MSG(cond, ...)                                                    \
    do {                                                                        \
        if (!(cond))                                                            \
            ::failure::raise_failure(::fmt::format(__VA_ARGS__), FAILURE_HERE); \
    } while (0)

#define CHECK_EQ_MSG(left, right, ...)                               \
    ::failure::check_eq((left), (right), ::fmt::format(__VA_ARGS__), \
                        std::source_location::current())

#define FAIL(...) ::failure::raise_failure(::fmt::format(__VA_ARGS__), FAILURE_HERE)

#define REQUIRE_VALUE(opt) ::failure::require_value((opt), std::source_location::current())
#define REQUIRE_VALUE_MSG(opt, msg) \
    ::failure::require_value((opt), std::source_location::current(), (msg))
#define REQUIRE_OK(result) ::failure::require_ok((result), std::source_location::current())
#define REQUIRE_OK_MSG(result, msg) \
    ::failure::require_ok((result), std::source_location::current(), (msg))
