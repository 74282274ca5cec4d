#include "runner/protocol/premature_exit_file.hpp"

#include <optional>

#include "platform/files/filesystem.hpp"

namespace runner {
namespace {

void remove_marker(const std::string& path) noexcept {
    try {
        (void)platform::remove_file(path);
    } catch (...) {
        // Out of memory converting the path: the driver reports an early end, nothing worse.
    }
}

}  // namespace

platform::IoResult<std::unique_ptr<PrematureExitFile>> PrematureExitFile::create(
    const std::string& path) {
    std::optional<platform::IoResult<std::unique_ptr<PrematureExitFile>>> made;
    // Made and registered as one step, so an end that comes meanwhile still removes it.
    const bool ran = platform::unless_exiting([&] {
        auto created = platform::append_file(path, "");
        if (created.ok()) {
            made.emplace(std::unique_ptr<PrematureExitFile>(new PrematureExitFile(path)));
        } else {
            made.emplace(created.error());
        }
    });
    if (!ran)
        return platform::IoError::with_message(platform::ErrorKind::Interrupted,
                                               "the process is ending");
    return std::move(*made);
}

PrematureExitFile::PrematureExitFile(std::string path)
    : path_(std::move(path)), removal_at_exit_(platform::CleanupStage::RemoveFiles, [path = path_] {
          remove_marker(path);
      }) {}

PrematureExitFile::~PrematureExitFile() {
    const bool removed_here = platform::unless_exiting([this] {
        remove_marker(path_);
        removal_at_exit_.release();
    });
    if (!removed_here)
        removal_at_exit_.leave_to_exit();
}

}  // namespace runner
