// A tool path without a directory part names the checked file in the working directory,
// never a program of that name found on PATH.

#include <gtest/gtest.h>

#include "selftest/suite/utf8_path.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/files/filesystem.hpp"
#include "selftest/support/programs.hpp"
#include "selftest/support/scoped_env.hpp"
#include "tests/home_fixture.hpp"
#include "tests/hook_invocation.hpp"

namespace {

namespace fs = std::filesystem;

class WorkingDirectory {
  public:
    explicit WorkingDirectory(const fs::path& dir) : saved_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~WorkingDirectory() { fs::current_path(saved_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    fs::path saved_;
};

// Runs the tool published as `tool_name` from a working directory that holds the checked
// file, with a decoy of the same name on PATH.
void expect_checked_file_runs(const std::string& tool_name) {
    auto checked_dir = suite::TempHome::create();
    auto decoy_dir = suite::TempHome::create();
    auto home = suite::TempHome::create();
    ASSERT_TRUE(checked_dir.ok() && decoy_dir.ok() && home.ok());
    // The checked file reports its arguments; the decoy is the stand-in, which does not.
    fs::copy_file(selftest::to_path(selftest::built_program("suite_child_probe")),
                  selftest::to_path(checked_dir.value().path()) / selftest::to_path(tool_name));
    fs::copy_file(selftest::to_path(selftest::built_program("zorbel")),
                  selftest::to_path(decoy_dir.value().path()) / selftest::to_path(tool_name));

    WorkingDirectory inside(selftest::to_path(checked_dir.value().path()));
    selftest::ScopedEnv path("PATH", decoy_dir.value().path());
    selftest::ScopedEnv tool("BUILD_EXE_zorbel", tool_name);
    selftest::ScopedEnv runner("BUILD_TARGET_RUNNER", std::nullopt);

    const suite::ToolInvocation invocation = suite::locate_tool();
    EXPECT_EQ(invocation.program, platform::join_path(".", tool_name));
    const auto out = suite::run_hook_check(home.value().path(), "{}", {});
    ASSERT_TRUE(nlohmann::json::accept(out.stdout_bytes)) << out.stdout_bytes << out.stderr_bytes;
    EXPECT_EQ(nlohmann::json::parse(out.stdout_bytes)["args"],
              nlohmann::json::array({"hook-check"}));
}

TEST(ExactProgramTest, ABareToolNameStartsTheCheckedFileNotADecoyOnPath) {
    expect_checked_file_runs("zorbel" + std::string(platform::exe_suffix()));
}

// Where paths have no drives, a colon is an ordinary character of a file name.
TEST(ExactProgramTest, AColonIsNoDirectoryPartWherePathsHaveNoDrives) {
    if (platform::is_path_separator('\\'))
        GTEST_SKIP() << "paths have drives here";
    expect_checked_file_runs("zor:bel");
}

TEST(ExactProgramTest, APathWithADirectoryIsKeptAsGiven) {
    selftest::ScopedEnv runner("BUILD_TARGET_RUNNER", std::nullopt);
    const std::string built = selftest::built_program("zorbel");
    selftest::ScopedEnv tool("BUILD_EXE_zorbel", built);
    EXPECT_EQ(suite::locate_tool().program, built);
}

}  // namespace
