#include "platform/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "failure/debug_form.hpp"

namespace {

using platform::ErrorKind;
using platform::IoError;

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
    const std::string text = platform::os_error_message(2);
#ifdef _WIN32
    // Wine's message table words it differently from Windows.
    EXPECT_TRUE(text == file_not_found_text() || text == "File not found.") << text;
    EXPECT_EQ(platform::os_error_message(5).empty(), false);
#else
    EXPECT_EQ(text, file_not_found_text());
#endif
    for (std::int32_t code : {2, 3, 5, 13, 87, 183})
        EXPECT_FALSE(platform::os_error_message(code).ends_with(' ') ||
                     platform::os_error_message(code).ends_with('\n') ||
                     platform::os_error_message(code).ends_with('\r'))
            << code;
}

TEST(IoError, FourShapesInDebugAndDisplayForm) {
    const std::string system_text = platform::os_error_message(2);
    struct ShapeCase {
        IoError error;
        std::string debug;
        std::string display;
    };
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
    EXPECT_EQ(IoError::from_kind(ErrorKind::Other).os_code(), std::nullopt);
}

TEST(IoError, NegativeCodesAreSignedDecimal) {
    EXPECT_TRUE(failure::debug_io_error(IoError::from_os(-5)).starts_with("Os { code: -5, kind: "));
}

}  // namespace
