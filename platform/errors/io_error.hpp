#pragma once
// The error value of every fallible operating-system facility, and the result type that
// carries either a value or such an error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace platform {

// Error kinds, in their fixed order.
enum class ErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    ConnectionRefused,
    ConnectionReset,
    HostUnreachable,
    NetworkUnreachable,
    ConnectionAborted,
    NotConnected,
    AddrInUse,
    AddrNotAvailable,
    NetworkDown,
    BrokenPipe,
    AlreadyExists,
    WouldBlock,
    NotADirectory,
    IsADirectory,
    DirectoryNotEmpty,
    ReadOnlyFilesystem,
    FilesystemLoop,
    StaleNetworkFileHandle,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    StorageFull,
    NotSeekable,
    QuotaExceeded,
    FileTooLarge,
    ResourceBusy,
    ExecutableFileBusy,
    Deadlock,
    CrossesDevices,
    TooManyLinks,
    InvalidFilename,
    ArgumentListTooLong,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    OutOfMemory,
    InProgress,
    Other,
    Uncategorized,
};

// The kind's name as written in debug forms, e.g. "NotFound".
std::string_view kind_name(ErrorKind kind);
// A short human description of the kind, used by the display form of kind-only errors.
std::string_view kind_description(ErrorKind kind);

// The platform's classification of an operating-system error code (errno on POSIX,
// GetLastError/WSA codes on Windows).
ErrorKind classify_os_error(std::int32_t code);
// The operating system's message text for a code, trailing white space removed.
std::string os_error_message(std::int32_t code);
// errno on POSIX, GetLastError() on Windows.
std::int32_t last_os_error_code();

// An I/O error in one of four shapes: an operating-system code, a kind alone, a kind with
// a fixed message, or a kind wrapping an inner error (kept as its two renderings).
class IoError {
  public:
    static IoError from_os(std::int32_t code);
    static IoError last_os_error() { return from_os(last_os_error_code()); }
    static IoError from_kind(ErrorKind kind);
    static IoError with_message(ErrorKind kind, std::string message);
    static IoError wrapping(ErrorKind kind, std::string inner_debug, std::string inner_display);

    enum class Shape : std::uint8_t { Os, Kind, Message, Custom };

    Shape shape() const { return shape_; }
    ErrorKind kind() const { return kind_; }
    // The operating-system code (Os shape only).
    std::optional<std::int32_t> os_code() const;
    // The fixed message (Message shape), or the inner error's debug form (Custom shape).
    const std::string& text() const { return text_; }
    // The inner error's display form (Custom shape).
    const std::string& inner_display() const { return inner_display_; }

    // Renderings live with the failure machinery: failure::debug_io_error (the records
    // Os { code, kind, message }, Kind(..), Error { kind, message }, Custom { kind, error })
    // and failure::display_io_error ("<system message> (os error N)" and so on).

  private:
    IoError(Shape shape, ErrorKind kind) : shape_(shape), kind_(kind) {}

    Shape shape_;
    ErrorKind kind_;
    std::int32_t code_ = 0;
    std::string text_;  // message, or inner debug form
    std::string inner_display_;
};

// Either a value or an IoError.
template <typename T>
class [[nodiscard]] IoResult {
  public:
    IoResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    IoResult(IoError error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const IoError& error() const { return std::get<1>(v_); }

  private:
    std::variant<T, IoError> v_;
};

template <>
class [[nodiscard]] IoResult<void> {
  public:
    IoResult() = default;
    IoResult(IoError error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Nothing to take; present so that code over any IoResult reads the same.
    void value() const {}
    const IoError& error() const { return *error_; }

  private:
    std::optional<IoError> error_;
};

// Early return of an error from a function that returns an IoResult, in two statements:
//
//   PLATFORM_TRY(write_all(fd, bytes));                 // on error, return it
//   PLATFORM_TRY_ASSIGN(auto names, entry_names(fd));   // or else declare, or assign to,
//   PLATFORM_TRY_ASSIGN(state->input, make_pipe());     // the value
//
// Standard C++ has no expression that returns from its function, so the value form is a
// statement: it keeps the result in a variable named after the line, and a use inside an
// unbraced `if` does not compile rather than leave the assignment unconditional.
#define PLATFORM_TRY(expr)                                                  \
    do {                                                                    \
        if (auto platform_try_result_ = (expr); !platform_try_result_.ok()) \
            return platform_try_result_.error();                            \
    } while (false)

#define PLATFORM_TRY_ASSIGN(target, expr) \
    PLATFORM_TRY_ASSIGN_AT(target, expr, PLATFORM_TRY_NAME(platform_try_result_, __LINE__))
#define PLATFORM_TRY_ASSIGN_AT(target, expr, result) \
    auto result = (expr);                            \
    if (!result.ok())                                \
        return result.error();                       \
    target = std::move(result).value()
#define PLATFORM_TRY_NAME(prefix, line) PLATFORM_TRY_JOIN(prefix, line)
#define PLATFORM_TRY_JOIN(prefix, line) prefix##line

}  // namespace platform
