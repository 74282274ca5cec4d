/*
 * Builds IoError values and looks up the fixed texts of their kinds. Each factory picks a shape
 * and fills only the fields that shape uses, leaving the others at their defaults, so readers have
 * to check the shape before they trust a field. Names and descriptions come from one table,
 * reached by the numeric value of the kind.
 */
#include "platform/errors/io_error.hpp"

#include <array>

namespace platform {
namespace {

// The views point at string literals, so what kind_name and kind_description return stays valid
// for the whole run.
struct KindText {
    std::string_view name;
    std::string_view description;
};

// Indexed by ErrorKind; the order is fixed.
constexpr std::array<KindText, static_cast<std::size_t>(ErrorKind::Uncategorized) + 1> KIND_TEXTS{{
    {"NotFound", "entity not found"},
    {"PermissionDenied", "permission denied"},
    {"ConnectionRefused", "connection refused"},
    {"ConnectionReset", "connection reset"},
    {"HostUnreachable", "host unreachable"},
    {"NetworkUnreachable", "network unreachable"},
    {"ConnectionAborted", "connection aborted"},
    {"NotConnected", "not connected"},
    {"AddrInUse", "address in use"},
    {"AddrNotAvailable", "address not available"},
    {"NetworkDown", "network down"},
    {"BrokenPipe", "broken pipe"},
    {"AlreadyExists", "entity already exists"},
    {"WouldBlock", "operation would block"},
    {"NotADirectory", "not a directory"},
    {"IsADirectory", "is a directory"},
    {"DirectoryNotEmpty", "directory not empty"},
    {"ReadOnlyFilesystem", "read-only filesystem or storage medium"},
    {"FilesystemLoop", "filesystem loop or indirection limit (e.g. symlink loop)"},
    {"StaleNetworkFileHandle", "stale network file handle"},
    {"InvalidInput", "invalid input parameter"},
    {"InvalidData", "invalid data"},
    {"TimedOut", "timed out"},
    {"WriteZero", "write zero"},
    {"StorageFull", "no storage space"},
    {"NotSeekable", "seek on unseekable file"},
    {"QuotaExceeded", "quota exceeded"},
    {"FileTooLarge", "file too large"},
    {"ResourceBusy", "resource busy"},
    {"ExecutableFileBusy", "executable file busy"},
    {"Deadlock", "deadlock"},
    {"CrossesDevices", "cross-device link or rename"},
    {"TooManyLinks", "too many links"},
    {"InvalidFilename", "invalid filename"},
    {"ArgumentListTooLong", "argument list too long"},
    {"Interrupted", "operation interrupted"},
    {"Unsupported", "unsupported"},
    {"UnexpectedEof", "unexpected end of file"},
    {"OutOfMemory", "out of memory"},
    {"InProgress", "in progress"},
    {"Other", "other error"},
    {"Uncategorized", "uncategorized error"},
}};

// A value outside the enum, such as one cast from a number, gets the last entry, Uncategorized,
// instead of reading past the table.
const KindText& kind_text(ErrorKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < KIND_TEXTS.size() ? KIND_TEXTS[index] : KIND_TEXTS.back();
}

}  // namespace

std::string_view kind_name(ErrorKind kind) {
    return kind_text(kind).name;
}

std::string_view kind_description(ErrorKind kind) {
    return kind_text(kind).description;
}

// The other shapes leave code_ at 0, so the empty answer is what tells "no code" apart from an
// operating-system code of 0.
std::optional<std::int32_t> IoError::os_code() const {
    if (shape_ != Shape::Os)
        return std::nullopt;
    return code_;
}

// The kind is worked out once, here, and the raw code is kept beside it, because several codes can
// share a kind: on POSIX both EPERM and EACCES become PermissionDenied.
IoError IoError::from_os(std::int32_t code) {
    IoError error(Shape::Os, classify_os_error(code));
    error.code_ = code;
    return error;
}

IoError IoError::from_kind(ErrorKind kind) {
    return IoError(Shape::Kind, kind);
}

IoError IoError::with_message(ErrorKind kind, std::string message) {
    IoError error(Shape::Message, kind);
    error.text_ = std::move(message);
    return error;
}

// The inner error itself is not stored, only its two renderings. The debug form goes into text_,
// the same field with_message uses, so only the shape tells which of the two it holds.
IoError IoError::wrapping(ErrorKind kind, std::string inner_debug, std::string inner_display) {
    IoError error(Shape::Custom, kind);
    error.text_ = std::move(inner_debug);
    error.inner_display_ = std::move(inner_display);
    return error;
}

}  // namespace platform
