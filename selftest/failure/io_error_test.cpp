/*
 * Checks the I/O error type and the result type built on it. The IoError cases cover the order and
 * names of the kinds, the mapping from system codes to kinds, the system's message text, and the
 * debug and display forms of each way to construct an error. The IoResult case sends values and
 * errors through the two early-return macros and uses a step record to see how far a function got.
 * Codes and texts that depend on the system are chosen by _WIN32.
 */
#include "platform/errors/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "failure/debug_form.hpp"

namespace {

using platform::ErrorKind;
using platform::IoError;

// The position in the list is the enumerator's value: NotFound is 0, PermissionDenied 1, and
// Uncategorized, the last of 42 names, 41. Moving a kind or inserting one in the enumeration needs
// the same change here.
TEST(IoError, KindNamesInTheirFixedOrder) {
    const std::vector<std::string> names = {"NotFound",
                                            "PermissionDenied",
                                            "ConnectionRefused",
                                            "ConnectionReset",
                                            "HostUnreachable",
                                            "NetworkUnreachable",
                                            "ConnectionAborted",
                                            "NotConnected",
                                            "AddrInUse",
                                            "AddrNotAvailable",
                                            "NetworkDown",
                                            "BrokenPipe",
                                            "AlreadyExists",
                                            "WouldBlock",
                                            "NotADirectory",
                                            "IsADirectory",
                                            "DirectoryNotEmpty",
                                            "ReadOnlyFilesystem",
                                            "FilesystemLoop",
                                            "StaleNetworkFileHandle",
                                            "InvalidInput",
                                            "InvalidData",
                                            "TimedOut",
                                            "WriteZero",
                                            "StorageFull",
                                            "NotSeekable",
                                            "QuotaExceeded",
                                            "FileTooLarge",
                                            "ResourceBusy",
                                            "ExecutableFileBusy",
                                            "Deadlock",
                                            "CrossesDevices",
                                            "TooManyLinks",
                                            "InvalidFilename",
                                            "ArgumentListTooLong",
                                            "Interrupted",
                                            "Unsupported",
                                            "UnexpectedEof",
                                            "OutOfMemory",
                                            "InProgress",
                                            "Other",
                                            "Uncategorized"};
    // Fatal on a mismatch, because the loop below casts every index to ErrorKind and would
    // otherwise compare kinds with names that are out of step.
    ASSERT_EQ(static_cast<std::size_t>(ErrorKind::Uncategorized) + 1, names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(platform::kind_name(static_cast<ErrorKind>(i)), names[i]);
}

struct ClassifyCase {
    std::int32_t code;
    ErrorKind kind;
};

TEST(IoError, OsCodesAreClassifiedByThePlatform) {
#ifdef _WIN32
    // Several codes may share a kind, as 109, 232 and 233 do for BrokenPipe. The last entry stands
    // for codes that have no kind of their own and fall back to Uncategorized.
    const ClassifyCase cases[] = {
        {2, ErrorKind::NotFound},
        {3, ErrorKind::NotFound},
        {5, ErrorKind::PermissionDenied},
        {80, ErrorKind::AlreadyExists},
        {183, ErrorKind::AlreadyExists},
        {109, ErrorKind::BrokenPipe},
        {232, ErrorKind::BrokenPipe},
        {233, ErrorKind::BrokenPipe},
        {145, ErrorKind::DirectoryNotEmpty},
        {87, ErrorKind::InvalidInput},
        {112, ErrorKind::StorageFull},
        {10035, ErrorKind::WouldBlock},
        {10061, ErrorKind::ConnectionRefused},
        {1460, ErrorKind::TimedOut},
        {31, ErrorKind::Uncategorized},
    };
#else
    // The errno macros are used and not numbers, since the values differ between POSIX systems.
    // EDOM is the code here without a kind of its own.
    const ClassifyCase cases[] = {
        {ENOENT, ErrorKind::NotFound},
        {EACCES, ErrorKind::PermissionDenied},
        {EPERM, ErrorKind::PermissionDenied},
        {EEXIST, ErrorKind::AlreadyExists},
        {EPIPE, ErrorKind::BrokenPipe},
        {EAGAIN, ErrorKind::WouldBlock},
        {ENOTDIR, ErrorKind::NotADirectory},
        {EISDIR, ErrorKind::IsADirectory},
        {ENOTEMPTY, ErrorKind::DirectoryNotEmpty},
        {EINVAL, ErrorKind::InvalidInput},
        {EINTR, ErrorKind::Interrupted},
        {ENOSPC, ErrorKind::StorageFull},
        {ETXTBSY, ErrorKind::ExecutableFileBusy},
        {E2BIG, ErrorKind::ArgumentListTooLong},
        {EXDEV, ErrorKind::CrossesDevices},
        {EDOM, ErrorKind::Uncategorized},
    };
#endif
    for (const auto& c : cases) {
        // Compared by name, so that a mismatch prints readable words; the next check then makes
        // sure that an error built from the same code carries the same kind.
        EXPECT_EQ(platform::kind_name(platform::classify_os_error(c.code)),
                  platform::kind_name(c.kind))
            << "code " << c.code;
        EXPECT_EQ(IoError::from_os(c.code).kind(), c.kind) << "code " << c.code;
    }
}

// The system's own text for "file not found", trailing line break removed.
std::string file_not_found_text() {
#ifdef _WIN32
    return "The system cannot find the file specified.";
#else
    return "No such file or directory";
#endif
}

TEST(IoError, SystemMessageTextHasNoTrailingWhiteSpace) {
    // Code 2 means "file not found" on both branches, which lets one call serve both expectations.
    const std::string text = platform::os_error_message(2);
#ifdef _WIN32
    // Wine's message table words it differently from Windows.
    EXPECT_TRUE(text == file_not_found_text() || text == "File not found.") << text;
    EXPECT_EQ(platform::os_error_message(5).empty(), false);
#else
    EXPECT_EQ(text, file_not_found_text());
#endif
    // The same codes are asked for on every platform, whether or not they are in use there, since
    // the rule about the ending holds for whatever text comes back.
    for (std::int32_t code : {2, 3, 5, 13, 87, 183})
        EXPECT_FALSE(platform::os_error_message(code).ends_with(' ') ||
                     platform::os_error_message(code).ends_with('\n') ||
                     platform::os_error_message(code).ends_with('\r'))
            << code;
}

// The four ways to build an error each have their own debug form: Os, Kind, Error and Custom. The
// display form is meant for users and leaves out the kind. With the POSIX text for code 2, the
// first row displays as "No such file or directory (os error 2)".
TEST(IoError, FourShapesInDebugAndDisplayForm) {
    const std::string system_text = platform::os_error_message(2);
    struct ShapeCase {
        IoError error;
        std::string debug;
        std::string display;
    };
    // with_message quotes and escapes its text in the debug form but displays it as given.
    // wrapping takes two texts: the first is placed in the debug form without quotes, as it
    // already is one, and the second is the display form.
    const ShapeCase cases[] = {
        {IoError::from_os(2), "Os { code: 2, kind: NotFound, message: \"" + system_text + "\" }",
         system_text + " (os error 2)"},
        {IoError::from_kind(ErrorKind::BrokenPipe), "Kind(BrokenPipe)", "broken pipe"},
        {IoError::with_message(ErrorKind::InvalidInput, "bad \"name\""),
         R"(Error { kind: InvalidInput, message: "bad \"name\"" })", "bad \"name\""},
        {IoError::wrapping(ErrorKind::NotFound, R"(ToolNotFound { path: "/x" })", "no tool at /x"),
         R"(Custom { kind: NotFound, error: ToolNotFound { path: "/x" } })", "no tool at /x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure::debug_io_error(c.error), c.debug);
        EXPECT_EQ(failure::display_io_error(c.error), c.display);
    }
    EXPECT_EQ(IoError::from_os(2).os_code(), 2);
    // An error made from a kind has no system code, and says so with nullopt instead of a number
    // such as 0 that could be taken for one.
    EXPECT_EQ(IoError::from_kind(ErrorKind::Other).os_code(), std::nullopt);
}

TEST(IoError, NegativeCodesAreSignedDecimal) {
    // Only the start is compared, because the kind and message that follow for such a code are up
    // to the platform.
    EXPECT_TRUE(failure::debug_io_error(IoError::from_os(-5)).starts_with("Os { code: -5, kind: "));
}

// Early returns through PLATFORM_TRY and PLATFORM_TRY_ASSIGN: each evaluates its operand
// once, goes on with the value when there is one, and otherwise returns the error at once.
struct TrySteps {
    int evaluated = 0;
    std::vector<std::string> reached;
};

// The unique_ptr cannot be copied, so the macros have to move the value out of the result for
// try_all to compile at all.
platform::IoResult<std::unique_ptr<int>> value_or_error(TrySteps& steps, bool fail) {
    ++steps.evaluated;
    if (fail)
        return IoError::from_kind(ErrorKind::TimedOut);
    return std::make_unique<int>(7);
}

platform::IoResult<void> nothing_or_error(TrySteps& steps, bool fail) {
    ++steps.evaluated;
    if (fail)
        return IoError::from_kind(ErrorKind::BrokenPipe);
    return {};
}

// Passes through the macros in their three uses: a result without a value, a value that
// initialises a new variable, and a value assigned to an existing one. The sum at the end needs
// both values, so it is reached only when no step failed.
platform::IoResult<int> try_all(TrySteps& steps, bool fail_first, bool fail_second,
                                bool fail_third) {
    PLATFORM_TRY(nothing_or_error(steps, fail_first));
    steps.reached.push_back("after PLATFORM_TRY");
    // The macro must declare the variable in the scope of this function, not in a block of its
    // own, because the lines below still use it. The const shows that the value is an initialiser
    // and not a later assignment.
    PLATFORM_TRY_ASSIGN(const std::unique_ptr<int> declared, value_or_error(steps, fail_second));
    steps.reached.push_back("declared " + std::to_string(*declared));
    std::unique_ptr<int> assigned;
    PLATFORM_TRY_ASSIGN(assigned, value_or_error(steps, fail_third));
    steps.reached.push_back("assigned " + std::to_string(*assigned));
    return *declared + *assigned;
}

TEST(IoResult, TryReturnsTheFirstErrorAndGoesOnWithValues) {
    struct Case {
        bool fail_first, fail_second, fail_third;
        std::string result;  // debug form of the error, or the sum
        int evaluated;
        std::vector<std::string> reached;
    };
    // In the third row the first step succeeds and counts 1, the second counts 2 and fails, and
    // try_all returns TimedOut before "declared 7" is recorded. With no failure all three are
    // evaluated and the sum is 7 + 7 = 14.
    const std::vector<Case> cases = {
        {false, false, false, "14", 3, {"after PLATFORM_TRY", "declared 7", "assigned 7"}},
        {true, false, false, "Kind(BrokenPipe)", 1, {}},
        {false, true, false, "Kind(TimedOut)", 2, {"after PLATFORM_TRY"}},
        {false, false, true, "Kind(TimedOut)", 3, {"after PLATFORM_TRY", "declared 7"}},
    };
    for (const Case& c : cases) {
        // A fresh record for each row, as the counts and the list only ever grow.
        TrySteps steps;
        const auto result = try_all(steps, c.fail_first, c.fail_second, c.fail_third);
        // Turns both outcomes into one string, so that a single column of the table can hold
        // either the sum or the error.
        const std::string shown =
            result.ok() ? std::to_string(result.value()) : failure::debug_io_error(result.error());
        EXPECT_EQ(shown, c.result) << c.result;
        EXPECT_EQ(steps.evaluated, c.evaluated) << c.result;
        EXPECT_EQ(steps.reached, c.reached) << c.result;
    }
}

}  // namespace
