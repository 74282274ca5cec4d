/*
 * Runs the check macros inside raised_by, which gives back the failure they raise as a value, or
 * nothing if they all hold. The first test compares message, position, depth and report header of
 * every failing kind, the second shows that holding checks pass their values through, and the
 * third covers values that are not strings. The layout of the source is part of the first test:
 * moving a check to another line than its __LINE__, or to another column, breaks it.
 */
#include "failure/checks.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/threads/thread_info.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/raised_failure.hpp"

namespace {

using selftest::raised_by;

// The separators differ by platform because the expected path is compared with the one the check
// recorded.
std::string source_file() {
#ifdef _WIN32
    return "selftest\\failure\\checks_test.cpp";
#else
    return "selftest/failure/checks_test.cpp";
#endif
}

// One failing check with what it should report. The line comes from __LINE__ in the same row, so
// the check and its __LINE__ must share a source line.
struct CheckCase {
    std::optional<selftest::Raised> raised;
    unsigned line;
    std::string text;
};

std::optional<std::string> absent() {
    return std::nullopt;
}
platform::IoResult<int> failed_result() {
    return platform::IoError::from_kind(platform::ErrorKind::NotFound);
}

// Each check at column 26 of its own line, so the recorded position can be pinned.
TEST(Checks, EachKindRaisesItsFailureTextAtItsOwnPosition) {
    const std::string a = "a";
    const std::string b = "b";
    // The rows show how a message of one's own is used. For CHECK_MSG and REQUIRE_VALUE_MSG it
    // replaces the standard text, for CHECK_EQ_MSG it follows "failed:" and the two values come
    // after it, and for REQUIRE_OK_MSG it stands before the error. Plain CHECK shows its condition
    // as written in the source.
    const std::vector<CheckCase> cases = {
        {raised_by([&] { CHECK(a.size() == 2 && !b.empty()); }), __LINE__,
         "assertion failed: a.size() == 2 && !b.empty()"},
        {raised_by([&] { CHECK_MSG(a == b, "exit non-zero: {}", 1); }), __LINE__,
         "exit non-zero: 1"},
        {raised_by([&] { CHECK_EQ_MSG(a, b, "sentinel must be {}", "unchanged"); }), __LINE__,
         "assertion `left == right` failed: sentinel must be unchanged\n  left: \"a\"\n right: "
         "\"b\""},
        {raised_by([&] { REQUIRE_VALUE(absent()); }), __LINE__,
         "called `require_value` on an absent value"},
        {raised_by([&] { REQUIRE_VALUE_MSG(absent(), "no home"); }), __LINE__, "no home"},
        {raised_by([&] { REQUIRE_OK(failed_result()); }), __LINE__,
         "called `require_ok` on an error result: Kind(NotFound)"},
        {raised_by([&] { REQUIRE_OK_MSG(failed_result(), "spawn"); }), __LINE__,
         "spawn: Kind(NotFound)"},
        {raised_by([&] { FAIL("missing {} of {}", 2, "three"); }), __LINE__, "missing 2 of three"},
    };
    for (const auto& c : cases) {
        // Stops the test here, since the lines below dereference the optional.
        ASSERT_TRUE(c.raised.has_value()) << c.text;
        EXPECT_EQ(c.raised->message, c.text) << c.text;
        EXPECT_EQ(c.raised->location.line, c.line) << c.text;
        // The exact column is compared only where the constant says it is pinned; the displayed
        // position is compared in either case, with both sides passed through
        // comparable_positions.
        if (selftest::PINNED_CHECK_POSITIONS) {
            EXPECT_EQ(c.raised->location.column, 26u) << c.text;
        }
        EXPECT_EQ(
            selftest::comparable_positions(c.raised->location.display()),
            selftest::comparable_positions(source_file() + ":" + std::to_string(c.line) + ":26"))
            << c.text;
        EXPECT_EQ(c.raised->depth_while_propagating, 1u) << c.text;
        // The header names the current thread's id, so the check must have failed on this same
        // thread. Only the start of the report is compared; what follows the header is left open.
        const std::string header =
            "\nthread 'main' (" + std::to_string(platform::current_thread_id()) + ") panicked at " +
            c.raised->location.display() + ":\n" + c.text + "\n";
        EXPECT_EQ(c.raised->report.substr(0, header.size()), header) << c.text;
    }
    // The depth was 1 during each failure and must be back at 0 after all eight, or the count
    // would carry over into later tests.
    EXPECT_EQ(failure::failure_depth(), 0u);
}

TEST(Checks, HoldingChecksRaiseNothingAndGiveTheirValues) {
    std::optional<std::string> present = "v";
    platform::IoResult<int> ok = 7;
    const auto raised = raised_by([&] {
        CHECK(present.has_value());
        CHECK_MSG(true, "unused {}", 1);
        CHECK_EQ_MSG(std::string("x"), std::string("x"), "same");
        CHECK_EQ_MSG(3, 3, "numbers");
        // Appending through the reference must change the optional itself, from "v" to "vw"; a
        // copy would leave it at "v".
        std::string& in_place = REQUIRE_VALUE(present);
        in_place += "w";
        EXPECT_EQ(REQUIRE_VALUE(std::optional<std::string>("moved")), "moved");
        EXPECT_EQ(REQUIRE_OK(ok), 7);
        EXPECT_EQ(REQUIRE_OK(platform::IoResult<int>(8)), 8);
        REQUIRE_OK(platform::IoResult<void>());
    });
    EXPECT_FALSE(raised.has_value());
    EXPECT_EQ(present, "vw");  // REQUIRE_VALUE on an lvalue refers into it
}

TEST(Checks, EqualityShowsDebugFormsOfOtherValues) {
    const auto numbers = raised_by([] { CHECK_EQ_MSG(-1, 2, "n"); });
    ASSERT_TRUE(numbers.has_value());
    EXPECT_EQ(numbers->message, "assertion `left == right` failed: n\n  left: -1\n right: 2");
    // The absent side shows as None and the other inside Some, with the tab in the text written as
    // a backslash and a t.
    const auto optionals = raised_by([] {
        CHECK_EQ_MSG(std::optional<std::string>(), std::optional<std::string>("x\ty"), "o");
    });
    ASSERT_TRUE(optionals.has_value());
    EXPECT_EQ(optionals->message,
              "assertion `left == right` failed: o\n  left: None\n right: Some(\"x\\ty\")");
}

}  // namespace
