/*
 * Holds a POSIX descriptor open for the object's lifetime and turns failed opens and writes into
 * an IoError, except when a signal interrupted them, which is retried.
 */
#include "platform/files/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace platform {

struct OutputFile::Impl {
    int fd;
};

IoResult<std::unique_ptr<OutputFile>> OutputFile::create(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return IoError::last_os_error();
    return std::unique_ptr<OutputFile>(new OutputFile(std::make_unique<Impl>(Impl{fd})));
}

OutputFile::OutputFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

OutputFile::~OutputFile() {
    ::close(impl_->fd);
}

IoResult<void> OutputFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(impl_->fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return IoError::last_os_error();
        }
        // Zero bytes taken would leave the view unchanged and the loop endless, so it ends as an
        // error.
        if (written == 0)
            return IoError::from_kind(ErrorKind::WriteZero);
        // A write may be partial: after 4 of 10 bytes, the next round offers the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace platform
