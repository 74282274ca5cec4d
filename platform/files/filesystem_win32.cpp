#include <windows.h>
// The security headers need the types of windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/errors/first_error.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {

namespace {

class OwnedHandle {
  public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() {
        if (valid())
            ::CloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

  private:
    HANDLE handle_;
};

class FindHandle {
  public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    ~FindHandle() {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::FindClose(handle_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

struct LocalFreeDeleter {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// "D:P(A;OICI;FA;;;<sid>)": a protected DACL that grants the current user full access and
// nobody else anything, inherited by everything created inside.
IoResult<std::unique_ptr<void, LocalFreeDeleter>> private_security_descriptor() {
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token))
        return IoError::last_os_error();
    OwnedHandle token(raw_token);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return IoError::last_os_error();
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    LPWSTR sid_text = nullptr;
    if (!::ConvertSidToStringSidW(user->User.Sid, &sid_text))
        return IoError::last_os_error();
    std::unique_ptr<void, LocalFreeDeleter> sid_owner(sid_text);
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid_text) + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return IoError::last_os_error();
    return std::unique_ptr<void, LocalFreeDeleter>(descriptor);
}

bool is_dot_entry(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == L'\0') ||
           (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

// Gives the current user full access to `path` and clears its read-only attribute, as a
// tool may have taken them away (a read-only cache, a DACL that grants nobody anything). The
// owner may always rewrite the DACL. A link is changed itself, never what it points to.
bool grant_owner_access(const std::wstring& path) {
    auto descriptor = private_security_descriptor();
    if (!descriptor.ok())
        return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor.value().get(), &present, &dacl, &defaulted))
        return false;
    constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    constexpr DWORD AS_IT_IS = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    {
        OwnedHandle handle(::CreateFileW(path.c_str(), WRITE_DAC, SHARE_ALL, nullptr, OPEN_EXISTING,
                                         AS_IT_IS, nullptr));
        if (!handle.valid() ||
            ::SetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr) != ERROR_SUCCESS)
            return false;
    }
    OwnedHandle handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                     SHARE_ALL, nullptr, OPEN_EXISTING, AS_IT_IS, nullptr));
    FILE_BASIC_INFO info{};
    if (!handle.valid() ||
        !::GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &info, sizeof info))
        return false;
    if (!(info.FileAttributes & FILE_ATTRIBUTE_READONLY))
        return true;
    info.FileAttributes &= ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (info.FileAttributes == 0)
        info.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // 0 would leave them unchanged
    return ::SetFileInformationByHandle(handle.get(), FileBasicInfo, &info, sizeof info);
}

// Runs `attempt`, which sets the last error when it fails; when access to `path` was
// denied, gives its owner access back and tries once more.
template <typename Attempt>
bool with_owner_access(const std::wstring& path, const Attempt& attempt) {
    if (attempt())
        return true;
    if (::GetLastError() != ERROR_ACCESS_DENIED)
        return false;
    if (!grant_owner_access(path)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return attempt();
}

IoResult<void> delete_file(const std::wstring& path, DWORD attributes) {
    // Read-only files cannot be deleted until the attribute is cleared.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    if (!with_owner_access(path, [&] { return ::DeleteFileW(path.c_str()) != 0; }))
        return IoError::last_os_error();
    return {};
}

IoResult<void> remove_directory(const std::wstring& path) {
    if (!with_owner_access(path, [&] { return ::RemoveDirectoryW(path.c_str()) != 0; }))
        return IoError::last_os_error();
    return {};
}

// `path` made full and canonical (against the working directory when relative).
IoResult<std::wstring> full_path_name(const std::wstring& path) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return IoError::last_os_error();
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (written == 0)
        return IoError::last_os_error();
    if (written >= length)  // the working directory changed in between
        return IoError::from_kind(ErrorKind::Interrupted);
    full.resize(written);
    return full;
}

// The path in its extended-length form, so trees deeper than MAX_PATH can be walked. The
// system no longer normalises such paths, so the path is made full and canonical first.
IoResult<std::wstring> extended_length_path(const std::wstring& path) {
    PLATFORM_TRY_ASSIGN(std::wstring full, full_path_name(path));
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0)
        return full;  // already extended, or a device path
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Removes every entry of `dir` that is not a real directory. A reparse point (symbolic
// link, junction) is removed as the link itself, a directory link with RemoveDirectoryW,
// a file link with DeleteFileW, and never descended into. Returns the names of the real
// subdirectories. An entry that cannot be removed is left, its error noted.
std::vector<std::wstring> remove_non_directories(const std::wstring& dir, FirstError& errors) {
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = dir + L"\\*";
    HANDLE found = INVALID_HANDLE_VALUE;
    with_owner_access(dir, [&] {
        found = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, 0);
        return found != INVALID_HANDLE_VALUE;
    });
    FindHandle find(found);
    if (find.get() == INVALID_HANDLE_VALUE) {
        errors.note(IoError::last_os_error());
        return {};
    }
    std::vector<std::wstring> subdirectories;
    do {
        if (is_dot_entry(entry.cFileName))
            continue;
        const std::wstring path = dir + L"\\" + entry.cFileName;
        const DWORD attributes = entry.dwFileAttributes;
        const bool is_directory = attributes & FILE_ATTRIBUTE_DIRECTORY;
        const bool is_link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
        IoResult<void> removed;
        if (is_directory && !is_link) {
            subdirectories.emplace_back(entry.cFileName);
        } else if (is_directory) {
            removed = remove_directory(path);
        } else {
            removed = delete_file(path, attributes);
        }
        if (!removed.ok())
            errors.note(removed.error());
    } while (::FindNextFileW(find.get(), &entry));
    if (::GetLastError() != ERROR_NO_MORE_FILES)
        errors.note(IoError::last_os_error());
    return subdirectories;
}

// Empties `top` without recursion, so the depth of the tree costs neither stack nor open
// handles: the walk keeps the way down to the directory it is in, with the subdirectories
// each level still has to empty. What cannot be removed is left and the walk goes on; the
// answer is the first error.
IoResult<void> remove_contents(const std::wstring& top) {
    struct Level {
        std::wstring path;
        std::vector<std::wstring> subdirectories;
    };
    std::vector<Level> levels;
    FirstError errors;
    auto enter = [&](std::wstring path) {
        auto subdirectories = remove_non_directories(path, errors);
        levels.push_back({std::move(path), std::move(subdirectories)});
    };
    enter(top);
    while (!levels.empty()) {
        Level& here = levels.back();
        if (!here.subdirectories.empty()) {
            std::wstring path = here.path + L"\\" + here.subdirectories.back();
            here.subdirectories.pop_back();
            enter(std::move(path));
            continue;
        }
        if (levels.size() > 1) {
            auto removed = remove_directory(here.path);
            if (!removed.ok())
                errors.note(removed.error());
        }
        levels.pop_back();
    }
    return errors.result();
}

HANDLE open_for_reading(const std::string& path) {
    return ::CreateFileW(utf8_to_utf16(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads from the handle until end of file. With a limit, a file that holds more (it grew
// after it was measured) fails with FileTooLarge instead of being read on.
IoResult<std::string> read_to_end(HANDLE file, std::optional<std::size_t> limit) {
    constexpr DWORD CHUNK = 16384;
    // On the heap, as worker stacks may be small, and not zero-filled: most files read here
    // are a few bytes long.
    const auto chunk = std::make_unique_for_overwrite<char[]>(CHUNK);
    std::string content;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, chunk.get(), CHUNK, &got, nullptr))
            return IoError::last_os_error();
        content.append(chunk.get(), got);
        if (limit && content.size() > *limit)
            return IoError::from_kind(ErrorKind::FileTooLarge);
        if (got == 0)
            return content;
    }
}

}  // namespace

char path_separator() {
    return '\\';
}
bool is_path_separator(char c) {
    return c == '\\' || c == '/';
}
bool has_directory_part(std::string_view path) {
    return path.find_first_of("\\/:") != std::string_view::npos;
}
std::string_view exe_suffix() {
    return ".exe";
}

IoResult<std::string> temp_dir() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
    if (length == 0)
        return IoError::last_os_error();
    PLATFORM_TRY_ASSIGN(std::wstring full, full_path_name(std::wstring(buffer, length)));
    // "C:\Temp\" -> "C:\Temp"; a bare drive root keeps its separator.
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
        full.pop_back();
    return utf16_to_utf8_lossy(full);
}

IoResult<void> create_private_dir(const std::string& path) {
    PLATFORM_TRY_ASSIGN(auto descriptor, private_security_descriptor());
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    security.lpSecurityDescriptor = descriptor.get();
    security.bInheritHandle = FALSE;
    if (!::CreateDirectoryW(utf8_to_utf16(path).c_str(), &security))
        return IoError::last_os_error();
    return {};
}

IoResult<void> remove_dir_all(const std::string& path) {
    PLATFORM_TRY_ASSIGN(const std::wstring wide, extended_length_path(utf8_to_utf16(path)));
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return IoError::last_os_error();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return delete_file(wide, attributes);
    FirstError errors;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        const auto emptied = remove_contents(wide);
        if (!emptied.ok())
            errors.note(emptied.error());
    }
    const auto removed = remove_directory(wide);
    if (!removed.ok())
        errors.note(removed.error());
    return errors.result();
}

IoResult<void> lock_down(const std::string& path, LockedAccess access) {
    const std::wstring wide = utf8_to_utf16(path);
    if (access == LockedAccess::ReadOnly) {
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            !::SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_READONLY))
            return IoError::last_os_error();
        return {};
    }
    // An empty DACL (unlike none at all) grants nobody anything.
    ACL empty{};
    if (!::InitializeAcl(&empty, sizeof empty, ACL_REVISION))
        return IoError::last_os_error();
    const DWORD set =
        ::SetNamedSecurityInfoW(const_cast<wchar_t*>(wide.c_str()), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &empty, nullptr);
    if (set != ERROR_SUCCESS)
        return IoError::from_os(static_cast<std::int32_t>(set));
    return {};
}

IoResult<std::string> read_file(const std::string& path) {
    OwnedHandle file(open_for_reading(path));
    if (!file.valid())
        return IoError::last_os_error();
    return read_to_end(file.get(), std::nullopt);
}

IoResult<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
    OwnedHandle file(open_for_reading(path));
    if (!file.valid())
        return IoError::last_os_error();
    // Pipes, consoles and other devices may block or never end; only disk files are read.
    ::SetLastError(NO_ERROR);
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        if (::GetLastError() != NO_ERROR)
            return IoError::last_os_error();
        return IoError::with_message(ErrorKind::InvalidInput, "not a regular file");
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info))
        return IoError::last_os_error();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return IoError::from_kind(ErrorKind::IsADirectory);
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > max_bytes)
        return IoError::from_kind(ErrorKind::FileTooLarge);
    return read_to_end(file.get(), max_bytes);
}

IoResult<void> write_file(const std::string& path, std::string_view bytes) {
    OwnedHandle file(::CreateFileW(utf8_to_utf16(path).c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return IoError::last_os_error();
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD put = 0;
        if (!::WriteFile(file.get(), bytes.data(), chunk, &put, nullptr))
            return IoError::last_os_error();
        bytes.remove_prefix(put);
    }
    if (!::CloseHandle(file.release()))
        return IoError::last_os_error();
    return {};
}

IoResult<void> append_file(const std::string& path, std::string_view bytes) {
    // FILE_APPEND_DATA alone: every write lands at the end, also beside other writers.
    OwnedHandle file(::CreateFileW(utf8_to_utf16(path).c_str(), FILE_APPEND_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return IoError::last_os_error();
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD put = 0;
        if (!::WriteFile(file.get(), bytes.data(), chunk, &put, nullptr))
            return IoError::last_os_error();
        bytes.remove_prefix(put);
    }
    if (!::CloseHandle(file.release()))
        return IoError::last_os_error();
    return {};
}

IoResult<void> remove_file(const std::string& path) {
    if (!::DeleteFileW(utf8_to_utf16(path).c_str()))
        return IoError::last_os_error();
    return {};
}

bool path_exists(const std::string& path) {
    return ::GetFileAttributesW(utf8_to_utf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_regular_file(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(utf8_to_utf16(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

IoResult<std::string> current_exe_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return IoError::last_os_error();
        if (length < buffer.size()) {
            buffer.resize(length);
            return utf16_to_utf8_lossy(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
