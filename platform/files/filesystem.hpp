#pragma once
// File-system facilities. Paths are UTF-8 texts; the Windows implementation converts to
// wide characters at the system boundary.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/errors/io_error.hpp"

namespace platform {

// The system's temporary directory, made absolute against the working directory.
IoResult<std::string> temp_dir();
// Joins two path pieces with the platform's separator.
std::string join_path(std::string_view dir, std::string_view name);
// The platform's preferred separator: '/' or '\\'.
char path_separator();
// True for every character the platform accepts as a separator ('/' and, on Windows, '\\').
bool is_path_separator(char c);
// True when the path names a place rather than a bare file name: it has a separator or, on
// Windows, a drive ("C:zorbel.exe"). A bare name would be looked up on PATH when started.
bool has_directory_part(std::string_view path);

// Creates one directory, failing with AlreadyExists when the name exists. The directory
// is accessible to the current user only.
IoResult<void> create_private_dir(const std::string& path);
// Removes a directory tree; symbolic links inside are removed, never followed. Whatever
// access the current user's own files and directories were left with (read-only, none at
// all), they are given their owner's access back first; a file that also has a name
// outside the tree (a hard link) is never changed, only its name in the tree deleted. What
// cannot be removed is left and the removal goes on with the rest; the answer is the first
// error. On Windows, what a process holding a file open refuses (a scanner, an indexer, a
// process that is ending) is tried again for up to a few seconds. With `failed_entry`, it
// is set to the entry the first error was met at, as a path relative to `path`; it stays
// empty for `path` itself, and on POSIX.
IoResult<void> remove_dir_all(const std::string& path, std::string* failed_entry = nullptr);

// How a tool may lock a path in its home down.
enum class LockedAccess {
    ReadOnly,  // POSIX mode 0555; on Windows the read-only attribute
    None,      // POSIX mode 0000; on Windows a DACL that grants nobody anything
};
IoResult<void> lock_down(const std::string& path, LockedAccess access);

IoResult<std::string> read_file(const std::string& path);
// Reads a regular file (a link to one is followed) of at most `max_bytes` bytes, without
// ever waiting: a FIFO, device, directory or anything else that is not a regular file on
// disk fails at once, and so does a larger file (FileTooLarge), before it is read.
IoResult<std::string> read_regular_file(const std::string& path, std::size_t max_bytes);
// Creates or truncates the file and writes all bytes.
IoResult<void> write_file(const std::string& path, std::string_view bytes);
// Creates the file when missing and adds all bytes at its end (nothing: only creates it).
IoResult<void> append_file(const std::string& path, std::string_view bytes);
// Removes one file (not a directory).
IoResult<void> remove_file(const std::string& path);

// True when metadata of the path can be read (anything exists there).
bool path_exists(const std::string& path);
bool is_regular_file(const std::string& path);

// Absolute path of the running executable.
IoResult<std::string> current_exe_path();
// The directory part of a path ("" when it has none).
std::string parent_dir(std::string_view path);
// The last component of a path.
std::string file_name(std::string_view path);

// The executable suffix: ".exe" on Windows, "" elsewhere.
std::string_view exe_suffix();

}  // namespace platform
