/*
 * Hides the platform's output file behind Impl, so that users of the header don't depend on it;
 * create opens the file, and write passes bytes straight through, returning its errors.
 */
#include "runner/report/log_file.hpp"

#include "platform/files/output_file.hpp"

namespace runner {

struct LogFile::Impl {
    std::unique_ptr<platform::OutputFile> file;
};

platform::IoResult<std::unique_ptr<LogFile>> LogFile::create(const std::string& path) {
    PLATFORM_TRY_ASSIGN(auto file, platform::OutputFile::create(path));
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<LogFile>(new LogFile(std::make_unique<Impl>(Impl{std::move(file)})));
}

LogFile::LogFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because unique_ptr can destroy Impl only where it is complete.
LogFile::~LogFile() = default;

platform::IoResult<void> LogFile::write(std::string_view bytes) {
    return impl_->file->write(bytes);
}

}  // namespace runner
