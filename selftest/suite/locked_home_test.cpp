// Homes a tool locked down (read-only and no-access directories, a home it made read-only
// itself) are removed when the suite runs as an ordinary user, for whom file modes hold:
// the removal gives the owner's access back, never through a link, and goes on past what
// it cannot remove, reporting the first error. Run as root, the removal runs as an
// ordinary user; where that cannot be done the tests are skipped and say why.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/filesystem.hpp"
#include "selftest/suite/ordinary_user_posix.hpp"
#include "selftest/support/programs.hpp"
#include "tests/home_fixture.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t SKIP_STATUS = 77;  // as_ordinary_user could not make modes hold

// A directory of the ordinary user's, its TMPDIR: the tests build their trees in it.
class UserScratch {
  public:
    UserScratch() {
        const auto user = selftest::ordinary_user();
        auto made = suite::TempHome::create();
        if (!user || !made.ok())
            return;
        dir_.emplace(std::move(made).value());
        if (::chown(path().c_str(), user->uid, user->gid) != 0)
            dir_.reset();
    }
    bool ready() const { return dir_.has_value(); }
    const std::string& path() const { return dir_->path(); }

    // Every path below, relative and sorted, that the test process can see.
    std::vector<std::string> contents() const {
        std::vector<std::string> paths;
        std::error_code error;
        for (fs::recursive_directory_iterator it(path(), fs::directory_options::none, error), end;
             !error && it != end; it.increment(error))
            paths.push_back(fs::relative(it->path(), path()).string());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

  private:
    std::optional<suite::TempHome> dir_;
};

// Runs `program` with `args` as the ordinary user, with the scratch directory as TMPDIR.
platform::ChildOutput run_as_ordinary_user(const UserScratch& scratch, const std::string& program,
                                           std::vector<std::string> args,
                                           std::vector<platform::EnvEdit> env = {}) {
    args.insert(args.begin(), program);
    env.push_back({"TMPDIR", scratch.path()});
    return selftest::run_program(selftest::built_program("as_ordinary_user"), args, env);
}

enum class Kind { File, Directory, LinkToOutside };

// One entry of a tree, relative to the scratch directory, and the mode it ends with. Root
// keeps the ones it owns: the ordinary user can change nothing about them.
struct Entry {
    const char* path;
    Kind kind;
    mode_t mode;
    bool owned_by_root = false;
};

struct LockedTree {
    const char* what;
    std::vector<Entry> entries;  // parents first; "home" is the home the probe removes
    std::string removal;         // what the removal probe says
    std::vector<std::string> left;
    bool needs_root = false;
};

// Makes the entries in order, hands them to the ordinary user, then sets the modes, the
// deepest entries first (a locked parent would refuse the later ones).
bool build(const UserScratch& scratch, const std::vector<Entry>& entries) {
    const auto user = selftest::ordinary_user();
    for (const Entry& entry : entries) {
        const std::string path = platform::join_path(scratch.path(), entry.path);
        const bool made = entry.kind == Kind::Directory ? ::mkdir(path.c_str(), 0700) == 0
                          : entry.kind == Kind::File    ? platform::write_file(path, "x").ok()
                                                     : ::symlink("../outside", path.c_str()) == 0;
        if (!made)
            return false;
        if (!entry.owned_by_root && ::lchown(path.c_str(), user->uid, user->gid) != 0)
            return false;
    }
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const std::string path = platform::join_path(scratch.path(), entry->path);
        if (entry->kind != Kind::LinkToOutside && ::chmod(path.c_str(), entry->mode) != 0)
            return false;
    }
    return true;
}

std::vector<LockedTree> locked_trees() {
    return {
        {"read-only and no-access directories, each with a file, one inside another",
         {{"home", Kind::Directory, 0700},
          {"home/read-only", Kind::Directory, 0555},
          {"home/read-only/cache", Kind::File, 0444},
          {"home/no-access", Kind::Directory, 0},
          {"home/no-access/cache", Kind::File, 0},
          {"home/no-access/sealed", Kind::Directory, 0},
          {"home/no-access/sealed/cache", Kind::File, 0},
          {"home/write-only", Kind::Directory, 0200},
          {"home/write-only/cache", Kind::File, 0600}},
         "removed\n",
         {}},
        {"a home the tool made read-only itself",
         {{"home", Kind::Directory, 0555},
          {"home/cache", Kind::File, 0444},
          {"home/no-access", Kind::Directory, 0}},
         "removed\n",
         {}},
        {"a link to a locked directory outside the home, which is left as it was",
         {{"outside", Kind::Directory, 0500},
          {"outside/kept", Kind::File, 0400},
          {"home", Kind::Directory, 0700},
          {"home/link", Kind::LinkToOutside, 0}},
         "removed\n",
         {"outside", "outside/kept"}},
        {"an entry the user cannot change among others it can: the rest goes, the first error "
         "is reported",
         {{"home", Kind::Directory, 0700},
          {"home/a", Kind::Directory, 0},
          {"home/a/cache", Kind::File, 0600},
          {"home/b", Kind::Directory, 0555},
          {"home/b/cache", Kind::File, 0600},
          {"home/c", Kind::File, 0400},
          {"home/not-yours", Kind::Directory, 0755, true},
          {"home/not-yours/cache", Kind::File, 0644, true},
          {"home/d", Kind::Directory, 0},
          {"home/d/deeper", Kind::Directory, 0},
          {"home/e", Kind::Directory, 0500},
          {"home/e/cache", Kind::File, 0600}},
         "error: Permission denied (os error 13)\n",
         {"home", "home/not-yours", "home/not-yours/cache"},
         true},
    };
}

TEST(LockedDownHome, IsRemovedByAnOrdinaryUser) {
    for (const LockedTree& tree : locked_trees()) {
        if (tree.needs_root && ::geteuid() != 0) {
            std::cout << "not tried without root (no entry the user cannot change): " << tree.what
                      << "\n";
            continue;
        }
        UserScratch scratch;
        ASSERT_TRUE(scratch.ready()) << "no ordinary user to hand a directory to";
        ASSERT_TRUE(build(scratch, tree.entries)) << tree.what;

        const platform::ChildOutput output =
            run_as_ordinary_user(scratch, selftest::built_program("removal_probe"),
                                 {platform::join_path(scratch.path(), "home")});
        if (output.status.code == SKIP_STATUS)
            GTEST_SKIP() << output.stderr_bytes;

        EXPECT_EQ(output.stdout_bytes, tree.removal) << tree.what << "\n" << output.stderr_bytes;
        EXPECT_EQ(scratch.contents(), tree.left) << tree.what;
        if (std::find(tree.left.begin(), tree.left.end(), "outside") != tree.left.end()) {
            EXPECT_EQ(fs::status(platform::join_path(scratch.path(), "outside")).permissions(),
                      fs::perms(0500))
                << tree.what;
        }
    }
}

// The whole suite run by an ordinary user against a tool that leaves a read-only and a
// no-access directory in every home: no home is left, and nothing is said about one.
TEST(LockedDownHome, TheSuiteAsAnOrdinaryUserLeavesNoHome) {
    UserScratch scratch;
    ASSERT_TRUE(scratch.ready()) << "no ordinary user to hand a directory to";
    const platform::ChildOutput output = run_as_ordinary_user(
        scratch, selftest::built_program("primer_first_install"), {"--test-threads", "1"},
        {{"ZORBEL_STANDIN_FAULT", "locked-down-home"}});
    if (output.status.code == SKIP_STATUS)
        GTEST_SKIP() << output.stderr_bytes;

    EXPECT_EQ(output.status.code, 0u) << output.stdout_bytes;
    EXPECT_EQ(output.stderr_bytes, "");
    EXPECT_EQ(scratch.contents(), std::vector<std::string>{});
}

}  // namespace
