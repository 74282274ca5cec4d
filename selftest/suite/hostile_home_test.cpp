// What a broken tool may leave in its home: a sentinel that is no file, or too large to be
// one, and trees that a removal holding one descriptor per level cannot take down.

#include <gtest/gtest.h>

#include "selftest/suite/utf8_path.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/os.hpp"
#include "tests/home_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using suite::TempHome;

std::string sentinel_in(const TempHome& home) {
    return platform::join_path(home.path(), suite::SENTINEL_FILE_NAME);
}

// Each maker puts something in the sentinel's place; false when this system has no such
// thing.
struct NotASentinel {
    const char* what;
    std::function<bool(const std::string& path)> make;
};

bool make_fifo(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

bool link_to_zero_device(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    return ::symlink("/dev/zero", path.c_str()) == 0;
#endif
}

TEST(HostileSentinel, WhatCannotBeARealSentinelReadsAsNoneWithoutWaiting) {
    const NotASentinel cases[] = {
        {"a FIFO nobody writes", make_fifo},
        {"a link to the zero device", link_to_zero_device},
        {"a directory",
         [](const std::string& path) { return fs::create_directory(selftest::to_path(path)); }},
        {"a file one byte over the bound",
         [](const std::string& path) {
             return platform::write_file(path, std::string(suite::SENTINEL_MAX_BYTES + 1, 'v'))
                 .ok();
         }},
    };
    for (const auto& row : cases) {
        auto home = TempHome::create();
        ASSERT_TRUE(home.ok());
        if (!row.make(sentinel_in(home.value()))) {
            ASSERT_TRUE(platform::is_windows()) << row.what;
            continue;
        }
        EXPECT_EQ(suite::read_sentinel_file(home.value().path()), std::nullopt) << row.what;
    }
}

TEST(HostileSentinel, AFileOfExactlyTheBoundIsReadWhole) {
    auto home = TempHome::create();
    ASSERT_TRUE(home.ok());
    const std::string content(suite::SENTINEL_MAX_BYTES, 'v');
    ASSERT_TRUE(platform::write_file(sentinel_in(home.value()), content).ok());
    EXPECT_EQ(suite::read_sentinel_file(home.value().path()), content);
}

// Lowers the number of descriptors this process may open for the length of a scope.
// Windows has no such limit; there the object does nothing.
class DescriptorLimit {
  public:
    // `spare`: how many more descriptors may be opened than are open below the lowest free
    // number now.
    explicit DescriptorLimit(int spare) {
#ifndef _WIN32
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowest_free = ::dup(2);
        ::close(lowest_free);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowest_free + spare);
        active_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
#else
        (void)spare;
#endif
    }
    ~DescriptorLimit() {
#ifndef _WIN32
        if (active_)
            ::setrlimit(RLIMIT_NOFILE, &saved_);
#endif
    }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    bool active() const {
        return active_ || platform::is_windows();
    }

  private:
#ifndef _WIN32
    rlimit saved_{};
#endif
    bool active_ = false;
};

// A path the system takes at any length: deep trees outgrow MAX_PATH on Windows.
fs::path long_path(const std::string& path) {
    return platform::is_windows() ? fs::path(L"\\\\?\\") += selftest::to_path(path)
                                  : selftest::to_path(path);
}

constexpr int DEEP = 600;

TEST(HostileTree, ATreeFarDeeperThanTheDescriptorLimitIsRemovedLinksUnfollowed) {
    auto outside = TempHome::create();
    ASSERT_TRUE(outside.ok());
    const fs::path kept_dir = selftest::to_path(outside.value().path()) / "kept";
    fs::create_directory(kept_dir);
    ASSERT_TRUE(platform::write_file(selftest::from_path(kept_dir / "file"), "keep").ok());

    auto created = TempHome::create();
    ASSERT_TRUE(created.ok());
    std::optional<TempHome> home(std::move(created).value());
    const std::string home_path = home->path();
    bool links_made = false;
    {
        fs::path level = long_path(home_path);
        for (int depth = 1; depth <= DEEP; ++depth) {
            level /= "d";
            fs::create_directory(level);
            if (depth % 150 == 0) {
                std::ofstream(level / "file") << "x";
                std::error_code link_error;
                fs::create_directory_symlink(kept_dir, level / "to-dir", link_error);
                if (!link_error)
                    fs::create_symlink(kept_dir / "file", level / "to-file", link_error);
                links_made = !link_error;
            }
        }
    }
    {
        DescriptorLimit limit(16);
        ASSERT_TRUE(limit.active());
        home.reset();
    }
    EXPECT_FALSE(platform::path_exists(home_path));
    EXPECT_EQ(platform::read_file(selftest::from_path(kept_dir / "file")).value(), "keep");
    if (!links_made)
        std::cerr << "no symbolic links here; only the depth was tried\n";
}

// Makes the removal of one home fail, for the length of a scope.
class RemovalRefused {
  public:
    explicit RemovalRefused(const std::string& home) {
#ifdef _WIN32
        // A file open without delete sharing cannot be deleted.
        const std::wstring file = selftest::to_path(platform::join_path(home, "held")).wstring();
        held_ = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        error_ = platform::IoError::from_os(ERROR_SHARING_VIOLATION);
        entry_ = "held";
#else
        // No descriptor left: not even the home itself can be opened.
        (void)home;
        limit_.emplace(0);
        error_ = platform::IoError::from_os(EMFILE);
#endif
    }
    ~RemovalRefused() {
#ifdef _WIN32
        if (held_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(held_);
#endif
    }
    RemovalRefused(const RemovalRefused&) = delete;
    RemovalRefused& operator=(const RemovalRefused&) = delete;

    const platform::IoError& error() const {
        return *error_;
    }
    // The entry the warning names ("" for the home itself).
    const std::string& entry() const {
        return entry_;
    }

  private:
#ifdef _WIN32
    HANDLE held_ = INVALID_HANDLE_VALUE;
#else
    std::optional<DescriptorLimit> limit_;
#endif
    std::optional<platform::IoError> error_;
    std::string entry_;
};

TEST(HostileTree, AHomeThatCannotBeRemovedIsReportedWithItsPathAndError) {
    auto created = TempHome::create();
    ASSERT_TRUE(created.ok());
    std::optional<TempHome> home(std::move(created).value());
    const std::string home_path = home->path();
    std::string expected;
    testing::internal::CaptureStderr();
    {
        RemovalRefused refused(home_path);
        const std::string left =
            refused.entry().empty()
                ? ""
                : "could not remove " + failure::debug_text(refused.entry()) + ": ";
        expected = "warning: failed to remove temporary home " + failure::debug_text(home_path) +
                   ": " + left + failure::display_io_error(refused.error()) + "\n";
        home.reset();
    }
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(platform::path_exists(home_path));
    (void)platform::remove_dir_all(home_path);
    EXPECT_EQ(reported, expected);
}

#ifndef _WIN32
// This process's descriptors that a child started now would inherit.
std::set<int> inheritable_descriptors() {
    std::set<int> found;
    DIR* listing = ::opendir("/proc/self/fd");
    if (listing == nullptr)
        return found;
    while (const dirent* entry = ::readdir(listing)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd == ::dirfd(listing))
            continue;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            found.insert(fd);
    }
    ::closedir(listing);
    return found;
}

// A home removed on one thread while a tool starts on another: every descriptor the removal
// opens is close-on-exec, so the tool inherits none of them. Looked at over and over while
// a tree of many directories is removed.
TEST(HostileTree, ARemovalOpensNoDescriptorAToolStartedMeanwhileWouldInherit) {
    auto created = TempHome::create();
    ASSERT_TRUE(created.ok());
    const std::string home = created.value().path();
    for (int branch = 0; branch < 40; ++branch) {
        const std::string dir = platform::join_path(home, "b" + std::to_string(branch));
        ASSERT_TRUE(platform::create_private_dir(dir).ok());
        for (int leaf = 0; leaf < 40; ++leaf)
            ASSERT_TRUE(
                platform::create_private_dir(platform::join_path(dir, std::to_string(leaf))).ok());
    }
    const std::set<int> before = inheritable_descriptors();
    std::atomic<bool> removing{true};
    std::thread remover([&] {
        EXPECT_TRUE(platform::remove_dir_all(home).ok());
        removing.store(false);
    });
    std::set<int> leaked;
    int looks = 0;
    while (removing.load()) {
        for (int fd : inheritable_descriptors())
            if (!before.contains(fd))
                leaked.insert(fd);
        ++looks;
    }
    remover.join();
    EXPECT_GT(looks, 0);
    EXPECT_EQ(leaked, std::set<int>{}) << "in " << looks << " looks";
}
#endif

TEST(HostileTree, AHomeAlreadyGoneIsNotReported) {
    auto home = TempHome::create();
    ASSERT_TRUE(home.ok());
    const std::string path = home.value().path();
    testing::internal::CaptureStderr();
    suite::remove_temp_home(path);
    suite::remove_temp_home(path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(platform::path_exists(path));
}

}  // namespace
