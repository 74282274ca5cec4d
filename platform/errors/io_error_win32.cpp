/*
 * Turns Win32 error codes into values the rest of the program can use. A caller picks up the
 * calling thread's code with last_os_error_code and passes that number to classify_os_error for a
 * portable kind, or to os_error_message for readable UTF-8 text. The functions share no state, so
 * a stored code can be classified or described later, on another thread too.
 */
#include <windows.h>

#include <string>

#include "platform/errors/io_error.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {
namespace {

// Codes missing from mingw's headers.
enum : std::int32_t {
    DIRECTORY_NOT_SUPPORTED = 336,
    DISK_QUOTA_EXCEEDED = 1295,
};

// Winsock codes, spelled out so this file needs no winsock header.
enum : std::int32_t {
    // The underscore keeps these names apart from winsock's own macros, such as WSAEINTR, should
    // that header get included.
    WSA_INTR = 10004,
    WSA_ACCES = 10013,
    WSA_INVAL = 10022,
    WSA_WOULDBLOCK = 10035,
    WSA_INPROGRESS = 10036,
    WSA_ADDRINUSE = 10048,
    WSA_ADDRNOTAVAIL = 10049,
    WSA_NETDOWN = 10050,
    WSA_NETUNREACH = 10051,
    WSA_CONNABORTED = 10053,
    WSA_CONNRESET = 10054,
    WSA_NOTCONN = 10057,
    WSA_TIMEDOUT = 10060,
    WSA_CONNREFUSED = 10061,
    WSA_HOSTUNREACH = 10065,
    WSA_DQUOT = 10069,
    WSA_STALE = 10070,
};

// Frees a buffer that FormatMessageW allocated.
struct LocalBuffer {
    wchar_t* text = nullptr;
    // Copying a LocalBuffer would free the same memory twice, so keep it a single local object.
    ~LocalBuffer() {
        if (text != nullptr)
            LocalFree(text);
    }
};

bool is_trailing_space(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f';
}

}  // namespace

// System and Winsock codes can share one switch because their numbers do not overlap: the Winsock
// ones start above 10000. Several codes may fold into one kind, so the kind cannot be turned back
// into a code.
ErrorKind classify_os_error(std::int32_t code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ErrorKind::NotFound;
        case ERROR_ACCESS_DENIED:
        case WSA_ACCES:
            return ErrorKind::PermissionDenied;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return ErrorKind::AlreadyExists;
        // Each of these means the other end of the pipe is gone: writing to a pipe whose
        // reader closed gives 232 or 233, depending on the moment the reader went away.
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return ErrorKind::BrokenPipe;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ErrorKind::OutOfMemory;
        case ERROR_INVALID_PARAMETER:
        case WSA_INVAL:
            return ErrorKind::InvalidInput;
        case ERROR_INVALID_DATA:
            return ErrorKind::InvalidData;
        case ERROR_DIR_NOT_EMPTY:
            return ErrorKind::DirectoryNotEmpty;
        // Despite its name, ERROR_DIRECTORY (267) says that the path is not a directory; 336 below
        // is the opposite case.
        case ERROR_DIRECTORY:
            return ErrorKind::NotADirectory;
        case DIRECTORY_NOT_SUPPORTED:
            return ErrorKind::IsADirectory;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ErrorKind::StorageFull;
        case ERROR_FILE_TOO_LARGE:
            return ErrorKind::FileTooLarge;
        case ERROR_BUSY:
        case ERROR_PIPE_BUSY:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return ErrorKind::ResourceBusy;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return ErrorKind::InvalidFilename;
        case ERROR_NOT_SAME_DEVICE:
            return ErrorKind::CrossesDevices;
        case ERROR_TOO_MANY_LINKS:
            return ErrorKind::TooManyLinks;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ErrorKind::FilesystemLoop;
        case ERROR_POSSIBLE_DEADLOCK:
            return ErrorKind::Deadlock;
        case ERROR_SEEK_ON_DEVICE:
            return ErrorKind::NotSeekable;
        case ERROR_NOT_SUPPORTED:
        case ERROR_CALL_NOT_IMPLEMENTED:
            return ErrorKind::Unsupported;
        case ERROR_WRITE_PROTECT:
            return ErrorKind::ReadOnlyFilesystem;
        case DISK_QUOTA_EXCEEDED:
            return ErrorKind::QuotaExceeded;
        case ERROR_TIMEOUT:
        case ERROR_SEM_TIMEOUT:
        case WAIT_TIMEOUT:
        case WSA_TIMEDOUT:
            return ErrorKind::TimedOut;
        case ERROR_HANDLE_EOF:
            return ErrorKind::UnexpectedEof;
        case WSA_INTR:
            return ErrorKind::Interrupted;
        case WSA_WOULDBLOCK:
            return ErrorKind::WouldBlock;
        case WSA_INPROGRESS:
            return ErrorKind::InProgress;
        case WSA_ADDRINUSE:
            return ErrorKind::AddrInUse;
        case WSA_ADDRNOTAVAIL:
            return ErrorKind::AddrNotAvailable;
        case WSA_NETDOWN:
            return ErrorKind::NetworkDown;
        case WSA_NETUNREACH:
            return ErrorKind::NetworkUnreachable;
        case WSA_CONNABORTED:
            return ErrorKind::ConnectionAborted;
        case WSA_CONNRESET:
            return ErrorKind::ConnectionReset;
        case WSA_NOTCONN:
            return ErrorKind::NotConnected;
        case WSA_CONNREFUSED:
            return ErrorKind::ConnectionRefused;
        case WSA_HOSTUNREACH:
            return ErrorKind::HostUnreachable;
        case WSA_DQUOT:
            return ErrorKind::QuotaExceeded;
        case WSA_STALE:
            return ErrorKind::StaleNetworkFileHandle;
        // Any code not listed ends here, 0 (ERROR_SUCCESS) included.
        default:
            return ErrorKind::Uncategorized;
    }
}

std::string os_error_message(std::int32_t code) {
    LocalBuffer buffer;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    // With ALLOCATE_BUFFER the function expects the address of a pointer, hence the cast, and
    // stores its own allocation there. IGNORE_INSERTS leaves placeholders such as %1 in the text,
    // as no arguments are passed for them. The returned length excludes the terminating null.
    const DWORD length = FormatMessageW(flags, nullptr, static_cast<DWORD>(code), 0,
                                        reinterpret_cast<wchar_t*>(&buffer.text), 0, nullptr);
    if (length == 0 || buffer.text == nullptr)
        return "Unknown error " + std::to_string(code) + " (FormatMessageW failed with " +
               std::to_string(GetLastError()) + ")";
    std::wstring_view text(buffer.text, length);
    // System messages usually end in a line break: "Access is denied.\r\n" shrinks from 19
    // characters to 17. Only the view gets shorter; buffer.text must stay unchanged for LocalFree.
    // The empty check comes first because back() needs at least one character.
    while (!text.empty() && is_trailing_space(text.back()))
        text.remove_suffix(1);
    // The returned string is built before buffer's destructor frees the text that the view points
    // into.
    return utf16_to_utf8_lossy(text);
}

// Call this straight after the failing call, since later API calls on the thread may overwrite the
// value. Codes above 0x7FFFFFFF come out negative: 0x80070005 becomes -2147024891, and
// os_error_message's cast to DWORD restores the same bits.
std::int32_t last_os_error_code() {
    return static_cast<std::int32_t>(GetLastError());
}

}  // namespace platform
