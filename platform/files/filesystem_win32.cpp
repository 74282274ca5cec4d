#include <windows.h>
// The security headers need the types of windows.h first.
#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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
// What the removal does with an entry: reads what it is, clears its read-only attribute
// where the system cannot delete a read-only file as it is, lists it when it is a
// directory, and deletes it.
constexpr ACCESS_MASK REMOVAL_ACCESS =
    DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE;
// Enough to read what an entry is and delete its name. A directory that lets its user
// delete its entries grants this for each of them, whatever the entry's own DACL says.
constexpr ACCESS_MASK DELETING_ACCESS = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Enough to give the owner access back: the owner may always rewrite the DACL.
constexpr ACCESS_MASK GRANTING_ACCESS = READ_CONTROL | WRITE_DAC | SYNCHRONIZE;

// The extended disposition: POSIX semantics (Windows 10 1607 and later, on NTFS) remove the
// name at once, also while other handles to the file are open, and the read-only attribute
// can be ignored (Windows 10 1809 and later). The SDK headers declare these only for a
// newer target than this build's, and mingw-w64's only under a condition its own version
// macros never meet, so their documented values are given here.
constexpr auto DISPOSITION_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD DISPOSITION_DELETE = 0x1;
constexpr DWORD DISPOSITION_POSIX_SEMANTICS = 0x2;
constexpr DWORD DISPOSITION_IGNORE_READONLY_ATTRIBUTE = 0x10;
struct DispositionInfoEx {
    DWORD Flags;
};

// Opening a name whose deletion waits for its last handle to close.
constexpr NTSTATUS DELETE_PENDING_STATUS = static_cast<NTSTATUS>(0xC0000056);

// How long a removal goes on retrying what a passing holder refused (see remove_dir_all).
constexpr auto RETRY_BOUND = std::chrono::seconds(3);
constexpr auto LONGEST_PAUSE = std::chrono::milliseconds(200);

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
    // The system reports this as access denied, which it is not: the name will go.
    if (status == DELETE_PENDING_STATUS)
        return IoError::from_os(ERROR_DELETE_PENDING);
    if (status < 0)
        return IoError::from_os(static_cast<std::int32_t>(::RtlNtStatusToDosError(status)));
    return OwnedHandle(opened);
}

// Opens the top of a removal by path, as open_in opens an entry.
IoResult<OwnedHandle> open_by_path(const std::wstring& path, ACCESS_MASK access) {
    constexpr DWORD AS_IT_IS = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    OwnedHandle opened(
        ::CreateFileW(path.c_str(), access, SHARE_ALL, nullptr, OPEN_EXISTING, AS_IT_IS, nullptr));
    if (!valid(opened))
        return IoError::last_os_error();
    return opened;
}

// Whether the file with these details may have names other than the one it was opened
// by. A directory has one name; a file has one for each of its links.
bool has_other_names(const FILE_STANDARD_INFO& info) {
    return !info.Directory && info.NumberOfLinks != 1;
}

// The same for the file open at `handle`; true when its details cannot be read.
bool may_have_other_names(HANDLE handle) {
    FILE_STANDARD_INFO info{};
    return !::GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) ||
           has_other_names(info);
}

// Gives the current user full access to the file open at `handle` (a tool may have left a
// DACL that grants nobody anything), unless the file has other names: a DACL belongs to
// the file, and one linked into the home from outside keeps its own.
bool grant_owner_access(HANDLE handle) {
    if (may_have_other_names(handle))
        return false;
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

// What was opened: only a directory that is no reparse point is ever descended into.
struct Opened {
    OwnedHandle handle;
    DWORD attributes = 0;
    bool other_names = false;
    bool is_real_directory() const {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
               !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    }
};

IoResult<Opened> examine(OwnedHandle handle) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &basic, sizeof basic))
        return IoError::last_os_error();
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(handle.get(), FileStandardInfo, &standard, sizeof standard))
        return IoError::last_os_error();
    return Opened{std::move(handle), basic.FileAttributes, has_other_names(standard)};
}

// Opens an entry for its removal through `open` (which opens it with the access asked
// for) and reads what it is. One that refuses is given its owner's access back through a
// handle opened only for that, and reopened through that very handle, so it is the same
// file; one with other names keeps its DACL and is opened only to delete this name.
template <typename Open>
IoResult<Opened> open_for_removal(const Open& open) {
    auto opened = open(REMOVAL_ACCESS);
    if (opened.ok())
        return examine(std::move(opened).value());
    if (opened.error().kind() != ErrorKind::PermissionDenied)
        return opened.error();
    if (auto granting = open(GRANTING_ACCESS);
        granting.ok() && grant_owner_access(granting.value().get())) {
        PLATFORM_TRY_ASSIGN(OwnedHandle reopened,
                            open_in(granting.value().get(), L"", REMOVAL_ACCESS));
        return examine(std::move(reopened));
    }
    auto deleting = open(DELETING_ACCESS);
    if (!deleting.ok())
        return opened.error();
    return examine(std::move(deleting).value());
}

bool is_refusal_of_the_call(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// Deletes the name open at `entry` (a directory once it is empty; a link as the link
// itself). With POSIX semantics the name goes at once, also while others hold the file
// open, and a read-only file goes as it is. Where the file system refuses them (FAT, older
// systems, Wine), the classic disposition deletes the name when its last handle closes,
// and a read-only file must lose the attribute first, which a file with other names keeps:
// that name stays.
IoResult<void> delete_opened(const Opened& entry) {
    DispositionInfoEx posix{DISPOSITION_DELETE | DISPOSITION_POSIX_SEMANTICS |
                            DISPOSITION_IGNORE_READONLY_ATTRIBUTE};
    if (::SetFileInformationByHandle(entry.handle.get(), DISPOSITION_INFO_EX, &posix, sizeof posix))
        return {};
    const DWORD refused = ::GetLastError();
    if (!is_refusal_of_the_call(refused))
        return IoError::from_os(static_cast<std::int32_t>(refused));
    if (entry.attributes & FILE_ATTRIBUTE_READONLY) {
        if (entry.other_names)
            return IoError::with_message(ErrorKind::PermissionDenied,
                                         "a read-only file with other names is left unchanged");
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

// Where a removal step failed: opening an entry, or deleting one opened for it.
enum class Step { Open, Delete };

// Whether a step failed for a process that holds the entry open for a while (a scanner,
// an indexer, a process that is still ending), so that it may succeed once that one has
// let go: the file is open without delete sharing, or its name is delete pending, or a
// directory still lists names that are. Denied the deletion through a handle opened for
// it, a file is still mapped as the image of a process that is ending.
bool caused_by_a_holder(const IoError& error, Step step) {
    switch (error.os_code().value_or(0)) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_DELETE_PENDING:
        case ERROR_DIR_NOT_EMPTY:
            return true;
        case ERROR_ACCESS_DENIED:
            return step == Step::Delete;
        default:
            return false;
    }
}

// What one pass of a removal could not remove: the first error and the entry it was met
// at (a path relative to the top, "" for the top itself), and whether every error was one
// that a passing holder causes.
class Leftovers {
  public:
    void note(const IoError& error, const std::wstring& entry, Step step) {
        if (!first_) {
            first_ = error;
            entry_ = entry;
        }
        all_caused_by_holders_ = all_caused_by_holders_ && caused_by_a_holder(error, step);
    }
    bool empty() const { return !first_; }
    bool worth_retrying() const { return first_ && all_caused_by_holders_; }
    const IoError& error() const { return *first_; }
    const std::wstring& entry() const { return entry_; }

  private:
    std::optional<IoError> first_;
    std::wstring entry_;
    bool all_caused_by_holders_ = true;
};

std::wstring entry_path(const std::wstring& dir, const std::wstring& name) {
    return dir.empty() ? name : dir + L"\\" + name;
}

// Opens entry `path` (relative to the top), named `name` in the directory open at
// `parent`, for its removal; nothing when it cannot be (its error noted) or is gone
// already.
std::optional<Opened> open_entry(HANDLE parent, const std::wstring& name, const std::wstring& path,
                                 Leftovers& left) {
    auto entry =
        open_for_removal([&](ACCESS_MASK access) { return open_in(parent, name, access); });
    if (!entry.ok()) {
        if (entry.error().kind() != ErrorKind::NotFound)
            left.note(entry.error(), path, Step::Open);
        return std::nullopt;
    }
    return std::move(entry).value();
}

void delete_noting(const Opened& entry, const std::wstring& path, Leftovers& left) {
    auto deleted = delete_opened(entry);
    if (!deleted.ok())
        left.note(deleted.error(), path, Step::Delete);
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

// Removes every entry of the directory open at `dir` (at `dir_path` from the top) that is
// not a real directory. What each entry is, is read from the entry once opened: a reparse
// point (symbolic link, junction) is deleted as the link itself and never descended into.
// One that was listed as a reparse point but opened as something else is left alone:
// either it was swapped meanwhile, or the system followed it although asked not to (Wine
// does so with the host's links, and would delete what they point to). Returns the names
// of the real subdirectories. An entry that cannot be removed is left, its error noted.
std::vector<std::wstring> remove_non_directories(HANDLE dir, const std::wstring& dir_path,
                                                 Leftovers& left) {
    auto entries = entries_of(dir);
    if (!entries.ok()) {
        left.note(entries.error(), dir_path, Step::Open);
        return {};
    }
    std::vector<std::wstring> subdirectories;
    for (Listed& listed : entries.value()) {
        const std::wstring path = entry_path(dir_path, listed.name);
        const auto entry = open_entry(dir, listed.name, path, left);
        if (!entry)
            continue;
        if (listed.reparse_point && !(entry->attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            left.note(
                IoError::with_message(ErrorKind::Other, "a link could not be opened as a link"),
                path, Step::Open);
        else if (entry->is_real_directory())
            subdirectories.push_back(std::move(listed.name));
        else
            delete_noting(*entry, path, left);
    }
    return subdirectories;
}

// Empties the real directory open at `top` without recursion, each directory opened
// through its parent's handle: the walk holds a handle to each directory on its way down,
// with the subdirectories each level still has to empty, and deletes a directory once it
// is empty. A subdirectory is examined again when it is entered, so one swapped for a
// link meanwhile is deleted as a link. What cannot be removed is left and the walk goes
// on, noting it.
void remove_contents(HANDLE top, Leftovers& left) {
    struct Level {
        Opened dir;  // no handle for the top, which the caller holds
        std::wstring path;
        std::vector<std::wstring> subdirectories;
    };
    std::vector<Level> levels;
    levels.push_back({Opened{}, L"", remove_non_directories(top, L"", left)});
    while (!levels.empty()) {
        Level& here = levels.back();
        const HANDLE here_handle = levels.size() == 1 ? top : here.dir.handle.get();
        if (here.subdirectories.empty()) {
            if (levels.size() > 1)
                delete_noting(here.dir, here.path, left);
            levels.pop_back();
            continue;
        }
        const std::wstring name = std::move(here.subdirectories.back());
        here.subdirectories.pop_back();
        std::wstring path = entry_path(here.path, name);
        auto entry = open_entry(here_handle, name, path, left);
        if (!entry)
            continue;
        if (!entry->is_real_directory()) {
            delete_noting(*entry, path, left);
            continue;
        }
        auto subdirectories = remove_non_directories(entry->handle.get(), path, left);
        levels.push_back({std::move(*entry), std::move(path), std::move(subdirectories)});
    }
}

// One pass over the tree at `path` (in its extended-length form).
Leftovers remove_once(const std::wstring& path) {
    Leftovers left;
    auto top = open_for_removal([&](ACCESS_MASK access) { return open_by_path(path, access); });
    if (!top.ok()) {
        left.note(top.error(), L"", Step::Open);
        return left;
    }
    if (top.value().is_real_directory())
        remove_contents(top.value().handle.get(), left);
    delete_noting(top.value(), L"", left);
    return left;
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

IoResult<void> remove_dir_all(const std::string& path, std::string* failed_entry) {
    PLATFORM_TRY_ASSIGN(const std::wstring wide, extended_length_path(utf8_to_utf16(path)));
    // What a passing holder refused is tried again, with growing pauses, as long as that is
    // all that is left and the bound allows; a tree gone meanwhile is removed.
    const auto until = std::chrono::steady_clock::now() + RETRY_BOUND;
    auto pause = std::chrono::milliseconds(10);
    for (bool first = true;; first = false) {
        const Leftovers left = remove_once(wide);
        if (left.empty())
            return {};
        if (!first && left.entry().empty() && left.error().kind() == ErrorKind::NotFound)
            return {};
        if (!left.worth_retrying() || std::chrono::steady_clock::now() + pause > until) {
            if (failed_entry != nullptr)
                *failed_entry = utf16_to_utf8_lossy(left.entry());
            return left.error();
        }
        ::Sleep(static_cast<DWORD>(pause.count()));
        pause = std::min(pause * 2, LONGEST_PAUSE);
    }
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
