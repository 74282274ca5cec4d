/*
 * The constructor creates a randomly named directory and the destructor deletes it with its
 * contents; path_ tells the destructor whether there is anything to delete.
 */
#pragma once
// A private temporary directory, removed again however the test ends.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "platform/filesystem.hpp"
#include "platform/random.hpp"

namespace selection_test {

class ScratchDir {
  public:
    ScratchDir() {
        auto base = platform::temp_dir();
        EXPECT_TRUE(base.ok());
        if (!base.ok())
            return;
        path_ = platform::join_path(
            base.value(),
            fmt::format("selection-test-{:016x}", platform::secure_random_u64().value_or(0)));
        if (!platform::create_private_dir(path_).ok()) {
            ADD_FAILURE() << "cannot create " << path_;
            // An empty path keeps the destructor from deleting a directory that this object did
            // not create.
            path_.clear();
        }
    }
    ~ScratchDir() {
        if (!path_.empty())
            (void)platform::remove_dir_all(path_);
    }
    // A copy would delete the directory while the other object still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // Only builds the path; the file itself is not created.
    std::string file(std::string_view name) const { return platform::join_path(path_, name); }

  private:
    std::string path_;
};

}  // namespace selection_test
