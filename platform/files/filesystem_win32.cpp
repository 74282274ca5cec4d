#include <windows.h>
// The security headers need the types of windows.h first.
#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/errors/first_error.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/owned_handle_win32.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {

namespace {

bool valid(const OwnedHandle& handle) {
    return handle.get() != nullptr && handle.get() != INVALID_HANDLE_VALUE;
}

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

bool is_dot_entry(std::wstring_view name) {
    return name == L"." || name == L"..";
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What the removal does with an entry: reads what it is, clears its read-only attribute,
// lists it when it is a directory, and deletes it.
constexpr ACCESS_MASK REMOVAL_ACCESS =
    DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE;
// Enough to give the owner access back: the owner may always rewrite the DACL.
constexpr ACCESS_MASK GRANTING_ACCESS = READ_CONTROL | WRITE_DAC | SYNCHRONIZE;

// Opens `name` in the directory open at `parent` ("" for `parent` itself) as it is: a link
// (symbolic link, junction) is opened itself, never followed. Opening by a handle rather
// than by path means a directory swapped for a junction after it was opened cannot lead
// anywhere else.
IoResult<OwnedHandle> open_in(HANDLE parent, std::wstring_view name, ACCESS_MASK access) {
    UNICODE_STRING object_name{};
    object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    object_name.MaximumLength = object_name.Length;
    object_name.Buffer = const_cast<wchar_t*>(name.data());
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.RootDirectory = parent;
    attributes.ObjectName = &object_name;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    IO_STATUS_BLOCK status_block{};
    HANDLE opened = nullptr;
    const NTSTATUS status = ::NtOpenFile(
        &opened, access, &attributes, &status_block, SHARE_ALL,
        FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT);
    if (status < 0)
        return IoError::from_os(static_cast<std::int32_t>(::RtlNtStatusToDosError(status)));
    return OwnedHandle(opened);
}

// Gives the current user full access to the file open at `handle` (a tool may have left a
// DACL that grants nobody anything).
bool grant_owner_access(HANDLE handle) {
    auto descriptor = private_security_descriptor();
    if (!descriptor.ok())
        return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    return ::GetSecurityDescriptorDacl(descriptor.value().get(), &present, &dacl, &defaulted) &&
           ::SetSecurityInfo(handle, SE_FILE_OBJECT,
                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                             nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

// Opens an entry for its removal. One that refuses is opened once more, only to give its
// owner access back, and then reopened through that very handle, so it is the same file.
IoResult<OwnedHandle> open_for_removal(HANDLE parent, std::wstring_view name) {
    auto opened = open_in(parent, name, REMOVAL_ACCESS);
    if (opened.ok() || opened.error().kind() != ErrorKind::PermissionDenied)
        return opened;
    auto granting = open_in(parent, name, GRANTING_ACCESS);
    if (!granting.ok() || !grant_owner_access(granting.value().get()))
        return opened;
    return open_in(granting.value().get(), L"", REMOVAL_ACCESS);
}

// What was opened: only a directory that is no reparse point is ever descended into.
struct Opened {
    OwnedHandle handle;
    DWORD attributes = 0;
    bool is_real_directory() const {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
               !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    }
};

IoResult<Opened> examine(OwnedHandle handle) {
    FILE_BASIC_INFO info{};
    if (!::GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &info, sizeof info))
        return IoError::last_os_error();
    return Opened{std::move(handle), info.FileAttributes};
}

// Deletes the entry open at `entry` (a directory once it is empty; a link as the link
// itself). The name goes when the last handle to it closes. A read-only entry cannot be
// deleted until the attribute is cleared.
IoResult<void> delete_opened(const Opened& entry) {
    if (entry.attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO info{};  // times of zero are left as they are
        info.FileAttributes = entry.attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
        if (info.FileAttributes == 0)
            info.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // 0 would leave them unchanged
        if (!::SetFileInformationByHandle(entry.handle.get(), FileBasicInfo, &info, sizeof info))
            return IoError::last_os_error();
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(entry.handle.get(), FileDispositionInfo, &disposition,
                                      sizeof disposition))
        return IoError::last_os_error();
    return {};
}

// Opens entry `name` of the directory open at `parent` for its removal and reads what it
// is; nothing when it cannot be (its error noted) or is gone already.
std::optional<Opened> open_entry(HANDLE parent, std::wstring_view name, FirstError& errors) {
    auto opened = open_for_removal(parent, name);
    if (!opened.ok()) {
        if (opened.error().kind() != ErrorKind::NotFound)
            errors.note(opened.error());
        return std::nullopt;
    }
    auto entry = examine(std::move(opened).value());
    if (!entry.ok()) {
        errors.note(entry.error());
        return std::nullopt;
    }
    return std::move(entry).value();
}

void delete_noting(const Opened& entry, FirstError& errors) {
    auto deleted = delete_opened(entry);
    if (!deleted.ok())
        errors.note(deleted.error());
}

// An entry of a directory listing: its name, and whether it was a reparse point when it
// was listed.
struct Listed {
    std::wstring name;
    bool reparse_point = false;
};

// The entries of the directory open at `dir`, read through the handle.
IoResult<std::vector<Listed>> entries_of(HANDLE dir) {
    // DWORD-aligned, as the records are.
    std::vector<DWORD> buffer(16384);
    const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
    std::vector<Listed> entries;
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(dir, kind, buffer.data(), size)) {
            if (::GetLastError() == ERROR_NO_MORE_FILES)
                return entries;
            return IoError::last_os_error();
        }
        kind = FileIdBothDirectoryInfo;
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
            std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
            if (!is_dot_entry(name))
                entries.push_back({std::move(name),
                                   (record->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
            if (record->NextEntryOffset == 0)
                break;
            bytes += record->NextEntryOffset;
        }
    }
}

// Removes every entry of the directory open at `dir` that is not a real directory. What
// each entry is, is read from the entry once opened: a reparse point (symbolic link,
// junction) is deleted as the link itself and never descended into. One that was listed
// as a reparse point but opened as something else is left alone: either it was swapped
// meanwhile, or the system followed it although asked not to (Wine does so with the
// host's links, and would delete what they point to). Returns the names of the real
// subdirectories. An entry that cannot be removed is left, its error noted.
std::vector<std::wstring> remove_non_directories(HANDLE dir, FirstError& errors) {
    auto entries = entries_of(dir);
    if (!entries.ok()) {
        errors.note(entries.error());
        return {};
    }
    std::vector<std::wstring> subdirectories;
    for (Listed& listed : entries.value()) {
        const auto entry = open_entry(dir, listed.name, errors);
        if (!entry)
            continue;
        if (listed.reparse_point && !(entry->attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            errors.note(
                IoError::with_message(ErrorKind::Other, "a link could not be opened as a link"));
        else if (entry->is_real_directory())
            subdirectories.push_back(std::move(listed.name));
        else
            delete_noting(*entry, errors);
    }
    return subdirectories;
}

// Empties the real directory open at `top` without recursion, each directory opened
// through its parent's handle: the walk holds a handle to each directory on its way down,
// with the subdirectories each level still has to empty, and deletes a directory once it
// is empty. A subdirectory is examined again when it is entered, so one swapped for a
// link meanwhile is deleted as a link. What cannot be removed is left and the walk goes
// on; the answer is the first error.
IoResult<void> remove_contents(HANDLE top) {
    struct Level {
        Opened dir;  // no handle for the top, which the caller holds
        std::vector<std::wstring> subdirectories;
    };
    std::vector<Level> levels;
    FirstError errors;
    levels.push_back({Opened{}, remove_non_directories(top, errors)});
    while (!levels.empty()) {
        Level& here = levels.back();
        const HANDLE here_handle = levels.size() == 1 ? top : here.dir.handle.get();
        if (here.subdirectories.empty()) {
            if (levels.size() > 1)
                delete_noting(here.dir, errors);
            levels.pop_back();
            continue;
        }
        const std::wstring name = std::move(here.subdirectories.back());
        here.subdirectories.pop_back();
        auto entry = open_entry(here_handle, name, errors);
        if (!entry)
            continue;
        if (!entry->is_real_directory()) {
            delete_noting(*entry, errors);
            continue;
        }
        auto subdirectories = remove_non_directories(entry->handle.get(), errors);
        levels.push_back({std::move(*entry), std::move(subdirectories)});
    }
    return errors.result();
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

// The path in its extended-length form, so that a home at a long path can be opened. The
// system no longer normalises such paths, so the path is made full and canonical first.
IoResult<std::wstring> extended_length_path(const std::wstring& path) {
    PLATFORM_TRY_ASSIGN(std::wstring full, full_path_name(path));
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0)
        return full;  // already extended, or a device path
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Opens the top of a removal by path, as it is, as open_for_removal opens an entry.
IoResult<OwnedHandle> open_top_for_removal(const std::wstring& path) {
    constexpr DWORD AS_IT_IS = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    OwnedHandle opened(::CreateFileW(path.c_str(), REMOVAL_ACCESS, SHARE_ALL, nullptr,
                                     OPEN_EXISTING, AS_IT_IS, nullptr));
    if (valid(opened))
        return opened;
    const IoError refused = IoError::last_os_error();
    if (refused.kind() != ErrorKind::PermissionDenied)
        return refused;
    OwnedHandle granting(::CreateFileW(path.c_str(), GRANTING_ACCESS, SHARE_ALL, nullptr,
                                       OPEN_EXISTING, AS_IT_IS, nullptr));
    if (!valid(granting) || !grant_owner_access(granting.get()))
        return refused;
    return open_in(granting.get(), L"", REMOVAL_ACCESS);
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
    PLATFORM_TRY_ASSIGN(OwnedHandle handle, open_top_for_removal(wide));
    PLATFORM_TRY_ASSIGN(const Opened top, examine(std::move(handle)));
    FirstError errors;
    if (top.is_real_directory()) {
        const auto emptied = remove_contents(top.handle.get());
        if (!emptied.ok())
            errors.note(emptied.error());
    }
    const auto deleted = delete_opened(top);
    if (!deleted.ok())
        errors.note(deleted.error());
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
    if (!valid(file))
        return IoError::last_os_error();
    return read_to_end(file.get(), std::nullopt);
}

IoResult<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
    OwnedHandle file(open_for_reading(path));
    if (!valid(file))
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

namespace {

// Writes all of `bytes` to an opened file and closes it, reporting a failed close.
IoResult<void> put_whole(OwnedHandle file, std::string_view bytes) {
    if (!valid(file))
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

}  // namespace

IoResult<void> write_file(const std::string& path, std::string_view bytes) {
    OwnedHandle file(::CreateFileW(utf8_to_utf16(path).c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    return put_whole(std::move(file), bytes);
}

IoResult<void> append_file(const std::string& path, std::string_view bytes) {
    // FILE_APPEND_DATA alone: every write lands at the end, also beside other writers.
    OwnedHandle file(::CreateFileW(utf8_to_utf16(path).c_str(), FILE_APPEND_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return put_whole(std::move(file), bytes);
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
