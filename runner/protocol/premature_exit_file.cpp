#include "runner/protocol/premature_exit_file.hpp"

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
    // Made and registered as one step, so an end that comes meanwhile still removes it.
    return platform::make_unless_exiting(
        [&]() -> platform::IoResult<std::unique_ptr<PrematureExitFile>> {
            PLATFORM_TRY(platform::append_file(path, ""));
            return std::unique_ptr<PrematureExitFile>(new PrematureExitFile(path));
        });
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
