#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors/first_error.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"

namespace platform {
namespace {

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
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int release() {
        int fd = fd_;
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
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return IoError::last_os_error();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

// Who a directory is, to recognise it again when climbing back up through "..".
struct DirectoryId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const DirectoryId&) const = default;
};

IoResult<DirectoryId> directory_id(int dir_fd) {
    struct stat info {};
    if (::fstat(dir_fd, &info) != 0)
        return IoError::last_os_error();
    return DirectoryId{info.st_dev, info.st_ino};
}

// Which mount a directory is on, where the system says: a bind mount of the same file
// system keeps the device number, so that alone cannot tell.
struct MountOf {
    dev_t device = 0;
    std::optional<std::uint64_t> mount_id;
    bool mount_root = false;  // the top of a mount
};

// Of `name` in `dir_fd`, not following a link (an empty name: `dir_fd` itself).
std::optional<MountOf> mount_of(int dir_fd, const char* name) {
    MountOf mount;
#if defined(STATX_MNT_ID) && defined(STATX_ATTR_MOUNT_ROOT)
    struct statx extended {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(dir_fd, name, flags, STATX_TYPE | STATX_MNT_ID, &extended) == 0) {
        mount.device = makedev(extended.stx_dev_major, extended.stx_dev_minor);
        if ((extended.stx_mask & STATX_MNT_ID) != 0)
            mount.mount_id = extended.stx_mnt_id;
        mount.mount_root = (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                           (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        return mount;
    }
    // No statx (an old kernel, a filter that refuses it): the device alone.
#endif
    struct stat info {};
    const int at = *name == '\0' ? ::fstat(dir_fd, &info)
                                 : ::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW);
    if (at != 0)
        return std::nullopt;
    mount.device = info.st_dev;
    return mount;
}

// Whether `child` is on another mount than `parent`, the directory it is in.
bool another_mount(const MountOf& parent, const MountOf& child) {
    return child.mount_root || child.device != parent.device ||
           (parent.mount_id && child.mount_id && *parent.mount_id != *child.mount_id);
}

IoError mount_point_left(const std::string& path) {
    return IoError::with_message(
        ErrorKind::ResourceBusy,
        "left the mount point `" + path + "` in place: the removal never enters another mount");
}

IoResult<std::vector<std::string>> entry_names(int dir_fd) {
    // Close-on-exec like every other descriptor here, so a child started meanwhile by
    // another thread never inherits it.
    int scan_fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
    if (scan_fd < 0)
        return IoError::last_os_error();
    DirectoryStream stream(scan_fd);
    if (stream.get() == nullptr)
        return IoError::last_os_error();
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (errno != 0)
        return IoError::last_os_error();
    return names;
}

bool access_denied(int error) {
    return error == EACCES || error == EPERM;
}

// The owner's read, write and search access to a directory, which a tool may have taken
// away (a read-only cache, a directory nobody may enter); the rest of the mode is kept.
mode_t with_owner_access(mode_t mode) {
    return (mode & 07777) | S_IRWXU;
}

// Gives directory `name` in `dir_fd` its owner's access back. The mode is changed through a
// descriptor of the directory itself, never by name, so an entry swapped in meanwhile (a
// hard link to another of the user's files, say) is never changed. A directory without
// read access cannot be opened for reading; on Linux an O_PATH descriptor needs no access,
// and the mode is changed through its /proc/self/fd name, which leads to the opened
// directory itself. Elsewhere the name is used, checked as a directory just before.
bool give_owner_access(int dir_fd, const char* name) {
    struct stat info {};
#ifdef O_PATH
    FileDescriptor dir(::openat(dir_fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0 || ::fstat(dir.get(), &info) != 0)
        return false;
    const std::string itself = "/proc/self/fd/" + std::to_string(dir.get());
    return ::chmod(itself.c_str(), with_owner_access(info.st_mode)) == 0;
#else
    return ::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
           ::fchmodat(dir_fd, name, with_owner_access(info.st_mode), AT_SYMLINK_NOFOLLOW) == 0;
#endif
}

// Opens directory `name` in `dir_fd` (AT_FDCWD for a path) without following a link. One
// that refuses to be opened is given its owner's access and opened again; neither a link
// nor what it points to is ever changed.
int open_directory(int dir_fd, const char* name) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int fd = ::openat(dir_fd, name, flags);
    if (fd >= 0 || !access_denied(errno))
        return fd;
    const int refused = errno;
    if (!give_owner_access(dir_fd, name)) {
        errno = refused;
        return -1;
    }
    return ::openat(dir_fd, name, flags);
}

// Removes every entry of the directory open at `dir_fd` that is not a directory, links
// included (examined without following them). Returns the names of the subdirectories. An
// entry that cannot be removed is left, its error noted; a file another file was mounted on
// is named in `mounts`. `path` names the directory.
std::vector<std::string> remove_non_directories(int dir_fd, const std::string& path,
                                                FirstError& errors, FirstError& mounts) {
    auto names = entry_names(dir_fd);
    if (!names.ok()) {
        errors.note(names.error());
        return {};
    }
    std::vector<std::string> subdirectories;
    for (std::string& name : names.value()) {
        struct stat info {};
        if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                errors.note(IoError::last_os_error());
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            subdirectories.push_back(std::move(name));
        } else if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            if (errno == EBUSY)
                mounts.note(mount_point_left(path + "/" + name));
            errors.note(IoError::last_os_error());
        }
    }
    return subdirectories;
}

// Empties the directory open at `top_fd` (taking ownership of it) without recursion and
// with at most three descriptors open at once, however deep the tree: the walk holds only
// the directory it is in, steps down into a subdirectory with O_NOFOLLOW (so a link
// swapped in while we work still cannot lead it out of the tree), and climbs back through
// "..", checking that it arrives in the directory it came from. The way down is kept as
// names and identities, with the subdirectories each level still has to empty. Each
// directory gets its owner's access back before it is emptied. What cannot be removed is
// left and the walk goes on; the answer is the first error. Another mount is never entered
// (a tool may have bind-mounted a directory of the user's into its home): its mount point
// is left, and the answer names the first such one. `top_path` names the top directory.
IoResult<void> remove_contents(int top_fd, const std::string& top_path) {
    struct Level {
        DirectoryId id;
        MountOf mount;
        std::string path;
        std::string name;  // in its parent
        std::vector<std::string> subdirectories;
    };
    FileDescriptor current(top_fd);
    std::vector<Level> levels;
    FirstError errors;
    FirstError mounts;
    const auto answer = [&] { return mounts.result().ok() ? errors.result() : mounts.result(); };
    auto enter = [&](int dir_fd, std::string path, std::string name) -> IoResult<void> {
        struct stat info {};
        if (::fstat(dir_fd, &info) != 0)
            return IoError::last_os_error();
        const std::optional<MountOf> mount = mount_of(dir_fd, "");
        if (!mount)
            return IoError::last_os_error();
        if (!levels.empty() && another_mount(levels.back().mount, *mount))
            return mount_point_left(path);
        if ((info.st_mode & S_IRWXU) != S_IRWXU)
            (void)::fchmod(dir_fd, with_owner_access(info.st_mode));
        auto subdirectories = remove_non_directories(dir_fd, path, errors, mounts);
        levels.push_back({DirectoryId{info.st_dev, info.st_ino}, *mount, std::move(path),
                          std::move(name), std::move(subdirectories)});
        return {};
    };
    PLATFORM_TRY(enter(current.get(), top_path, {}));
    for (;;) {
        Level& here = levels.back();
        if (!here.subdirectories.empty()) {
            std::string name = std::move(here.subdirectories.back());
            here.subdirectories.pop_back();
            std::string path = here.path + "/" + name;
            // Looked at before it is opened too: opening one that refuses would change the
            // access of what is mounted there.
            const std::optional<MountOf> mount = mount_of(current.get(), name.c_str());
            if (mount && another_mount(here.mount, *mount)) {
                mounts.note(mount_point_left(path));
                continue;
            }
            FileDescriptor child(open_directory(current.get(), name.c_str()));
            if (child.get() < 0) {
                if (errno != ENOENT)
                    errors.note(IoError::last_os_error());
                continue;
            }
            auto entered = enter(child.get(), std::move(path), std::move(name));
            if (!entered.ok()) {
                (entered.error().kind() == ErrorKind::ResourceBusy ? mounts : errors)
                    .note(entered.error());
                continue;
            }
            current.reset(child.release());
            continue;
        }
        if (levels.size() == 1)
            return answer();
        FileDescriptor parent(
            ::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (parent.get() < 0) {
            errors.note(IoError::last_os_error());
            return answer();
        }
        auto parent_id = directory_id(parent.get());
        if (!parent_id.ok()) {
            errors.note(parent_id.error());
            return answer();
        }
        if (!(parent_id.value() == levels[levels.size() - 2].id)) {
            errors.note(IoError::with_message(ErrorKind::Other,
                                              "a directory was moved while its tree was removed"));
            return answer();
        }
        const std::string emptied = std::move(here.name);
        levels.pop_back();
        current.reset(parent.release());
        if (::unlinkat(current.get(), emptied.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            errors.note(IoError::last_os_error());
    }
}

// Reads from the descriptor until end of file. With a limit, a file that holds more (it
// grew after it was measured) fails with FileTooLarge instead of being read on.
IoResult<std::string> read_to_end(int fd, std::optional<std::size_t> limit) {
    constexpr std::size_t CHUNK = 16384;
    // On the heap, as worker stacks may be small, and not zero-filled: most files read here
    // are a few bytes long.
    const auto chunk = std::make_unique_for_overwrite<char[]>(CHUNK);
    std::string content;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.get(), CHUNK);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return IoError::last_os_error();
        }
        content.append(chunk.get(), static_cast<std::size_t>(got));
        if (limit && content.size() > *limit)
            return IoError::from_kind(ErrorKind::FileTooLarge);
        if (got == 0)
            return content;
    }
}

}  // namespace

char path_separator() {
    return '/';
}
bool is_path_separator(char c) {
    return c == '/';
}
bool has_directory_part(std::string_view path) {
    return path.find('/') != std::string_view::npos;
}
std::string_view exe_suffix() {
    return "";
}

IoResult<std::string> temp_dir() {
    std::string dir = env_var("TMPDIR").value_or("");
    if (dir.empty())
        dir = "/tmp";
    if (dir.front() == '/')
        return dir;
    PLATFORM_TRY_ASSIGN(auto cwd, working_directory());
    return join_path(cwd, dir);
}

IoResult<void> create_private_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0)
        return IoError::last_os_error();
    return {};
}

// The removal here never names the entry it failed at.
IoResult<void> remove_dir_all(const std::string& path, std::string*) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return IoError::last_os_error();
    if (!S_ISDIR(info.st_mode)) {
        // A link (or file) at the top is removed itself, never what it points to.
        if (::unlink(path.c_str()) != 0)
            return IoError::last_os_error();
        return {};
    }
    FileDescriptor dir(open_directory(AT_FDCWD, path.c_str()));
    if (dir.get() < 0)
        return IoError::last_os_error();
    FirstError errors;
    const auto emptied = remove_contents(dir.release(), path);
    if (!emptied.ok())
        errors.note(emptied.error());
    if (::rmdir(path.c_str()) != 0)
        errors.note(IoError::last_os_error());
    return errors.result();
}

IoResult<void> lock_down(const std::string& path, LockedAccess access) {
    if (::chmod(path.c_str(), access == LockedAccess::ReadOnly ? 0555 : 0) != 0)
        return IoError::last_os_error();
    return {};
}

IoResult<std::string> read_file(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return IoError::last_os_error();
    return read_to_end(file.get(), std::nullopt);
}

IoResult<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
    // O_NONBLOCK: opening a FIFO that nobody writes returns at once instead of waiting for a
    // writer; the type is then checked on the opened descriptor itself, so nothing can be
    // swapped in between the check and the read.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return IoError::last_os_error();
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return IoError::last_os_error();
    if (S_ISDIR(info.st_mode))
        return IoError::from_kind(ErrorKind::IsADirectory);
    if (!S_ISREG(info.st_mode))
        return IoError::with_message(ErrorKind::InvalidInput, "not a regular file");
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes)
        return IoError::from_kind(ErrorKind::FileTooLarge);
    return read_to_end(file.get(), max_bytes);
}

namespace {

// Writes all of `bytes` to the file opened with `flags` (created when missing).
IoResult<void> put_whole(const std::string& path, int flags, std::string_view bytes) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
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
    if (::close(file.release()) != 0)
        return IoError::last_os_error();
    return {};
}

}  // namespace

IoResult<void> write_file(const std::string& path, std::string_view bytes) {
    return put_whole(path, O_TRUNC, bytes);
}

IoResult<void> append_file(const std::string& path, std::string_view bytes) {
    return put_whole(path, O_APPEND, bytes);
}

IoResult<void> remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0)
        return IoError::last_os_error();
    return {};
}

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
        if (static_cast<std::size_t>(got) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(got));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
