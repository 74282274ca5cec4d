/*
 * The constructor tries up to 16 names under the platform's temporary directory and keeps the
 * first one it can create, and the destructor deletes that tree. If none can be created, a
 * non-fatal test failure is recorded and path() stays empty, which also tells the destructor to
 * remove nothing.
 */
#pragma once
// A private temporary directory removed with everything in it when the test ends, also
// when the test fails.

#include <gtest/gtest.h>

#include <string>

#include "platform/filesystem.hpp"
#include "platform/random.hpp"

namespace console_test {

class TempDir {
  public:
    TempDir() {
        auto base = platform::temp_dir();
        if (!base.ok()) {
            ADD_FAILURE() << "no temporary directory";
            return;
        }
        for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
            // Without a random number the attempt counter takes its place, so retries still
            // differ: console-test-0, console-test-1 and so on.
            const std::string candidate = platform::join_path(
                base.value(),
                "console-test-" + std::to_string(platform::secure_random_u64().value_or(
                                      static_cast<std::uint64_t>(attempt))));
            if (platform::create_private_dir(candidate).ok())
                path_ = candidate;
        }
        if (path_.empty())
            ADD_FAILURE() << "cannot create a temporary directory";
    }
    ~TempDir() {
        if (!path_.empty())
            (void)platform::remove_dir_all(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace console_test
