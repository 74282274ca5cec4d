/*
 * Gives the POSIX side of IoError: reading errno, sorting a code into an ErrorKind and fetching
 * the system's text for it. IoError::last_os_error passes the result of last_os_error_code to
 * from_os, which classifies it at once; the message text is only looked up when os_error_message
 * is called. Codes without a case of their own still keep their number in the error, so their text
 * can be fetched as well.
 */
#include <cerrno>
#include <cstring>

#include "platform/errors/io_error.hpp"
#include "text/utf8.hpp"

namespace platform {
namespace {

// strerror_r comes in two flavours; each overload picks the message out of its result.
[[maybe_unused]] const char* strerror_result(int result, const char* buffer) {
    // The POSIX form returns a status and writes into the buffer; a non-zero status becomes null,
    // which makes os_error_message use its own wording.
    return result == 0 ? buffer : nullptr;
}
// The GNU form returns the text itself, which may be a static string with the buffer left
// untouched, so the buffer is ignored.
[[maybe_unused]] const char* strerror_result(const char* result, const char*) {
    return result;
}

// Spelled out because std::isspace depends on the locale and is undefined for negative char
// values, which bytes of non-ASCII text can be.
bool is_trailing_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

ErrorKind classify_os_error(std::int32_t code) {
    switch (code) {
        case EPERM:
        case EACCES:
            return ErrorKind::PermissionDenied;
        case ENOENT:
            return ErrorKind::NotFound;
        case EINTR:
            return ErrorKind::Interrupted;
        case E2BIG:
            return ErrorKind::ArgumentListTooLong;
        // EWOULDBLOCK has the same number as EAGAIN on Linux, where a second label for it would be
        // a duplicate case and not compile.
        case EAGAIN:
            return ErrorKind::WouldBlock;
        case ENOMEM:
            return ErrorKind::OutOfMemory;
        case EBUSY:
            return ErrorKind::ResourceBusy;
        case EEXIST:
            return ErrorKind::AlreadyExists;
        case EXDEV:
            return ErrorKind::CrossesDevices;
        case ENOTDIR:
            return ErrorKind::NotADirectory;
        case EISDIR:
            return ErrorKind::IsADirectory;
        case EINVAL:
            return ErrorKind::InvalidInput;
        case ETXTBSY:
            return ErrorKind::ExecutableFileBusy;
        case EFBIG:
            return ErrorKind::FileTooLarge;
        case ENOSPC:
            return ErrorKind::StorageFull;
        case ESPIPE:
            return ErrorKind::NotSeekable;
        case EROFS:
            return ErrorKind::ReadOnlyFilesystem;
        case EMLINK:
            return ErrorKind::TooManyLinks;
        case EPIPE:
            return ErrorKind::BrokenPipe;
        case EDEADLK:
            return ErrorKind::Deadlock;
        case ENAMETOOLONG:
            return ErrorKind::InvalidFilename;
        case ENOSYS:
            return ErrorKind::Unsupported;
        case ENOTEMPTY:
            return ErrorKind::DirectoryNotEmpty;
        case ELOOP:
            return ErrorKind::FilesystemLoop;
        case EADDRINUSE:
            return ErrorKind::AddrInUse;
        case EADDRNOTAVAIL:
            return ErrorKind::AddrNotAvailable;
        case ENETDOWN:
            return ErrorKind::NetworkDown;
        case ENETUNREACH:
            return ErrorKind::NetworkUnreachable;
        case ECONNABORTED:
            return ErrorKind::ConnectionAborted;
        case ECONNRESET:
            return ErrorKind::ConnectionReset;
        case ENOTCONN:
            return ErrorKind::NotConnected;
        case ETIMEDOUT:
            return ErrorKind::TimedOut;
        case ECONNREFUSED:
            return ErrorKind::ConnectionRefused;
        case EHOSTUNREACH:
            return ErrorKind::HostUnreachable;
        case ESTALE:
            return ErrorKind::StaleNetworkFileHandle;
        case EDQUOT:
            return ErrorKind::QuotaExceeded;
        case EINPROGRESS:
            return ErrorKind::InProgress;
        // Also taken by 0 and by numbers the system does not define, so every code gets a kind.
        default:
            return ErrorKind::Uncategorized;
    }
}

std::string os_error_message(std::int32_t code) {
    char buffer[256] = {};
    // Overload resolution on the return type of strerror_r picks the matching helper at compile
    // time, with no feature macro to test.
    const char* text = strerror_result(strerror_r(code, buffer, sizeof buffer), buffer);
    // The system's text may follow the locale's encoding, so it is decoded lossily to give valid
    // UTF-8.
    std::string message =
        text != nullptr ? text::decode_utf8_lossy(text) : "Unknown error " + std::to_string(code);
    while (!message.empty() && is_trailing_space(message.back()))
        message.pop_back();
    return message;
}

// Call this right after the failed call: a later library or system call may overwrite errno, which
// each thread has for itself.
std::int32_t last_os_error_code() {
    return errno;
}

}  // namespace platform
