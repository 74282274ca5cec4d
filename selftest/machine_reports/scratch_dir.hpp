#pragma once
// A private directory under the system's temporary directory, removed with everything in
// it when the test ends, failed or not.

#include <random>
#include <string>

#include "platform/filesystem.hpp"

namespace machine_reports {

class ScratchDir {
  public:
    ScratchDir() {
        auto base = platform::temp_dir();
        if (!base.ok())
            return;
        const std::string name = "machine_reports-" + std::to_string(std::random_device{}());
        const std::string candidate = platform::join_path(base.value(), name);
        if (platform::create_private_dir(candidate).ok())
            path_ = candidate;
    }
    ~ScratchDir() {
        if (!path_.empty())
            (void)platform::remove_dir_all(path_);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Empty when the directory could not be created.
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace machine_reports
