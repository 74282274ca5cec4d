/*
 * Implements path rules, temporary and private directories, recursive removal and whole-file reads
 * and writes on POSIX calls. Descriptors and directory streams sit in scope-bound owners, so the
 * early error returns do not leak them. Removal starts at a path, then works relative to open
 * directory descriptors, calling itself for each subdirectory before removing that subdirectory's
 * own entry. Failures are read from errno right after the call that set it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/filesystem.hpp"

namespace platform {
namespace {

// Owns one descriptor; a negative value means it owns none, so the result of a failed open can be
// stored and then tested with get().
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        // With the member at -1 the destructor no longer closes it; the caller must.
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

class DirectoryStream {
  public:
    // Takes ownership of `fd` also when opening the stream fails.
    explicit DirectoryStream(int fd) : dir_(::fdopendir(fd)) {
        if (dir_ == nullptr)
            ::close(fd);
    }
    ~DirectoryStream() {
        // closedir also closes the descriptor given to fdopendir, so that one must not be closed
        // separately.
        if (dir_ != nullptr)
            ::closedir(dir_);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

    DIR* get() const { return dir_; }

  private:
    DIR* dir_;
};

IoResult<std::string> working_directory() {
    std::vector<char> buffer(PATH_MAX);
    // ERANGE only means the buffer is too small, so its size is doubled and the call repeated;
    // other errors end the search.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return IoError::last_os_error();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

// Empties the directory open at `dir_fd`. Entries are examined without following links,
// and subdirectories are opened relative to their parent with O_NOFOLLOW, so a link that
// is swapped in while we work still cannot lead the removal out of the tree.
IoResult<void> remove_contents(int dir_fd) {
    // The stream closes its descriptor, while dir_fd stays the caller's and is still needed below.
    // The duplicate shares the read position with dir_fd, so dir_fd must not have been read from
    // before.
    int scan_fd = ::dup(dir_fd);
    if (scan_fd < 0)
        return IoError::last_os_error();
    DirectoryStream stream(scan_fd);
    if (stream.get() == nullptr)
        return IoError::last_os_error();

    // Names are gathered before anything is removed, so the directory does not change under its
    // own scan.
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only an errno that was cleared
    // beforehand tells them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (errno != 0)
        return IoError::last_os_error();

    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished since the scan is already gone, which is the goal, so it does
            // not count as a failure.
            if (errno == ENOENT)
                continue;
            return IoError::last_os_error();
        }
        // The link itself was examined, so a link to a directory is not a directory here and takes
        // the plain unlink branch.
        if (S_ISDIR(info.st_mode)) {
            FileDescriptor child(
                ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.get() < 0)
                return IoError::last_os_error();
            // The child must be empty before AT_REMOVEDIR can remove it.
            PLATFORM_TRY(remove_contents(child.get()));
            if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                return IoError::last_os_error();
        } else if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            return IoError::last_os_error();
        }
    }
    return {};
}

}  // namespace

char path_separator() {
    return '/';
}
bool is_path_separator(char c) {
    return c == '/';
}
std::string_view exe_suffix() {
    return "";
}

// An unset or empty TMPDIR gives "/tmp"; a relative one is joined to the working directory, so the
// result does not depend on later directory changes.
IoResult<std::string> temp_dir() {
    std::string dir = env_var("TMPDIR").value_or("");
    if (dir.empty())
        dir = "/tmp";
    if (dir.front() == '/')
        return dir;
    auto cwd = working_directory();
    if (!cwd.ok())
        return cwd.error();
    return join_path(cwd.value(), dir);
}

// Fails when the path already exists, so success means this call made the directory. Mode 0700
// gives access to the owner alone.
IoResult<void> create_private_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0)
        return IoError::last_os_error();
    return {};
}

// A path that does not exist is an error here, unlike an entry that vanishes inside the tree.
IoResult<void> remove_dir_all(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return IoError::last_os_error();
    if (!S_ISDIR(info.st_mode)) {
        // A link (or file) at the top is removed itself, never what it points to.
        if (::unlink(path.c_str()) != 0)
            return IoError::last_os_error();
        return {};
    }
    // O_NOFOLLOW makes the open fail if the directory was replaced by a link after lstat.
    FileDescriptor dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0)
        return IoError::last_os_error();
    PLATFORM_TRY(remove_contents(dir.get()));
    if (::rmdir(path.c_str()) != 0)
        return IoError::last_os_error();
    return {};
}

IoResult<std::string> read_file(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return IoError::last_os_error();
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return IoError::last_os_error();
        }
        // Zero bytes means the end of the file; a short read does not, so the loop goes on after
        // one.
        if (got == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

IoResult<void> write_file(const std::string& path, std::string_view bytes) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        return IoError::last_os_error();
    while (!bytes.empty()) {
        const ssize_t put = ::write(file.get(), bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return IoError::last_os_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    // Closing can report a write error that came late, so it is checked. release() comes first to
    // keep the destructor from closing the same number again.
    if (::close(file.release()) != 0)
        return IoError::last_os_error();
    return {};
}

// stat follows links, so a dangling link counts as absent, as does a path that cannot be examined.
bool path_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

IoResult<std::string> current_exe_path() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (got < 0)
            return IoError::last_os_error();
        // readlink cuts a long target silently and adds no NUL. A result that fills the buffer may
        // be cut, so 4096 bytes in a 4096-byte buffer lead to a retry with 8192.
        if (static_cast<std::size_t>(got) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(got));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
