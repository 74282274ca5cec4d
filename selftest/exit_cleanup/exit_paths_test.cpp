// However a run ends short of a signal, it leaves its temporary directory empty and none
// of the tool processes it started running, and ends with the status it would have had.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files/filesystem.hpp"
#include "runner/terminal/terminfo.hpp"
#include "selftest/console/compiled_description.hpp"
#include "selftest/exit_cleanup/scene.hpp"
#include "selftest/suite/utf8_path.hpp"
#include "selftest/support/programs.hpp"

namespace exit_cleanup_test {
namespace {

using platform::EnvEdit;

constexpr std::uint32_t FAILURE_STATUS = 101;
constexpr const char* TERM_NAME = "exit-cleanup-term";

// A terminal description whose colour capability cannot be expanded: the first coloured
// word of the report fails, with other tests still in flight.
std::string write_broken_terminal(const std::string& dir) {
    console_test::DescriptionSource source;
    source.names = std::string(TERM_NAME) + "|colour that cannot be expanded";
    source.numbers = {{runner::terminfo_cap::COLORS, 8}};
    source.strings = {{runner::terminfo_cap::SETAF, "%p1%+"}, {runner::terminfo_cap::SGR0, "%z"}};
    const std::filesystem::path sub = selftest::to_path(dir) / "e";
    std::filesystem::create_directories(sub);
    std::ofstream(sub / TERM_NAME, std::ios::binary) << console_test::compile_description(source);
    return dir;
}

struct ExitPath {
    const char* name;
    std::vector<std::string> args;
    // The record tool's mode; none: the bundled stand-in tool.
    std::optional<std::string> tool_mode;
    std::uint32_t status;
    std::vector<EnvEdit> env = {};
    bool needs_broken_terminal = false;
};

void PrintTo(const ExitPath& path, std::ostream* out) {
    *out << path.name;
}

class ExitPaths : public testing::TestWithParam<ExitPath> {};

TEST_P(ExitPaths, LeaveNothingBehind) {
    const ExitPath& path = GetParam();
    Scene scene;
    ASSERT_TRUE(scene.ready());
    std::optional<suite::TempHome> terminfo;
    std::vector<EnvEdit> extra = path.env;
    if (path.needs_broken_terminal) {
        auto made = suite::TempHome::create();
        ASSERT_TRUE(made.ok());
        terminfo.emplace(std::move(made).value());
        extra.push_back({"TERM", TERM_NAME});
        extra.push_back({"TERMINFO", write_broken_terminal(terminfo->path())});
    }

    const platform::ChildOutput output =
        selftest::run_program(selftest::built_program("primer_first_install"), path.args,
                              scene.environment(path.tool_mode, extra));

    EXPECT_EQ(output.status.code, path.status) << output.stdout_bytes << output.stderr_bytes;
    EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
    EXPECT_EQ(scene.tools_still_running(), std::vector<unsigned long>{});
    if (path.tool_mode) {
        EXPECT_FALSE(scene.tool_starts().empty()) << "the run never got as far as the tool";
    }
}

std::vector<ExitPath> exit_paths() {
    std::vector<ExitPath> paths = {
        {"passing", {"--test-threads", "3"}, std::nullopt, 0},
        {"failing_tool_one_thread", {"--test-threads", "1"}, "fail", FAILURE_STATUS},
        {"failing_tool_four_threads", {"--test-threads", "4"}, "fail", FAILURE_STATUS},
        // The first test fails; the run stops with later ones holding a home and a tool.
        {"fail_fast_four_threads",
         {"-X", "experimental", "--fail-fast", "--test-threads", "4"},
         "fail-then-hang",
         FAILURE_STATUS,
         {{"ALLOW_UNSTABLE_OPTIONS", "1"}}},
    };
    if (std::filesystem::exists("/dev/full")) {
        paths.push_back({"logfile_write_fails",
                         {"--logfile", "/dev/full", "--test-threads", "4"},
                         "fail-then-hang",
                         FAILURE_STATUS});
    }
    paths.push_back({"colour_capability_fails_to_expand",
                     {"--color", "always", "--test-threads", "4"},
                     "fail-then-hang",
                     FAILURE_STATUS,
                     {},
                     true});
    return paths;
}

INSTANTIATE_TEST_SUITE_P(Runs, ExitPaths, testing::ValuesIn(exit_paths()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A failure where unwinding is impossible ends the process abnormally, after the clean-up.
TEST(FatalFailure, RemovesTheHomeAndStillEndsAbnormally) {
    Scene scene;
    ASSERT_TRUE(scene.ready());
    const std::string note = platform::join_path(scene.records_dir(), "home");

    const platform::ChildOutput output = selftest::run_program(
        selftest::built_program("exit_cleanup_aborting_suite"), {"--test-threads", "1"},
        scene.environment(std::nullopt, {{"EXIT_CLEANUP_HOME_NOTE", note}}));

#ifdef _WIN32
    EXPECT_EQ(output.status.code, 0xC0000409u) << output.stderr_bytes;
#else
    EXPECT_EQ(output.status.signal, SIGABRT) << output.stderr_bytes;
#endif
    std::ifstream home_note(selftest::to_path(note), std::ios::binary);
    std::string home;
    std::getline(home_note, home);
    EXPECT_TRUE(home.starts_with(scene.temp_dir())) << "the test never made its home: " << home;
    EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
    EXPECT_EQ(output.stderr_bytes.find("static destructors ran"), std::string::npos)
        << output.stderr_bytes;
}

// A request to end decides how the process ends, whether it began the clean-up or arrived
// while the run's own end ran it, even when the run's end (which the clean-up hastens by
// ending the tool) is ready first.
TEST(RequestToEnd, EndsTheProcessAlthoughTheRunEndsMeanwhile) {
    for (const char* first : {"request-first", "run-first"}) {
        const platform::ChildOutput output = selftest::run_program(
            selftest::built_program("exit_cleanup_request_race"), {first}, {});
        EXPECT_EQ(output.status.code, 7u) << first << ": " << output.stderr_bytes;
    }
}

#ifdef _WIN32
// Ctrl+C runs the clean-up, then the process ends itself with the status the console's
// default handler gives (STATUS_CONTROL_C_EXIT); a second Ctrl+C while the clean-up is stuck
// ends it at once.
TEST(ConsoleRequest, CleansUpThenEndsAsCtrlCWould) {
    for (const char* clean_up : {"once", "stuck"}) {
        Scene scene;
        ASSERT_TRUE(scene.ready());
        const platform::ChildOutput output =
            selftest::run_program(selftest::built_program("exit_cleanup_console_request"),
                                  {clean_up}, scene.environment(std::nullopt, {}));
        EXPECT_EQ(output.status.code, 0xC000013Au) << clean_up << ": " << output.stderr_bytes;
        EXPECT_TRUE(platform::path_exists(platform::join_path(scene.records_dir(), "cleaned")))
            << clean_up;
    }
}
#endif

// A failure that escapes the runner may leave workers running, so the process ends without
// running static destructors under them.
TEST(EscapedFailure, EndsWithoutRunningStaticDestructors) {
    const platform::ChildOutput output = selftest::run_program(
        selftest::built_program("exit_cleanup_aborting_suite"), {}, {{"TEST_THREADS", "many"}});
    EXPECT_EQ(output.status.code, FAILURE_STATUS) << output.stderr_bytes;
    EXPECT_NE(output.stderr_bytes.find("TEST_THREADS is `many`"), std::string::npos)
        << output.stderr_bytes;
    EXPECT_EQ(output.stderr_bytes.find("static destructors ran"), std::string::npos)
        << output.stderr_bytes;
}

// A tool that answers and leaves a helper running, its standard streams closed, in its
// process group or in a session of its own: the helper has ended when the run that started
// it ends, and the home the helper keeps re-creating stays gone.
class ToolHelpers : public testing::TestWithParam<const char*> {};

TEST_P(ToolHelpers, EndWithTheRunThatStartedThem) {
    Scene scene;
    ASSERT_TRUE(scene.ready());
    const platform::ChildOutput output = selftest::run_program(
        selftest::built_program("primer_first_install"),
        {"--exact", "second_invocation_does_not_re_prompt"},
        scene.environment(std::nullopt, {{"ZORBEL_STANDIN_FAULT", GetParam()}}));

    EXPECT_EQ(output.status.code, 0u) << output.stdout_bytes << output.stderr_bytes;
    EXPECT_EQ(scene.tool_starts().size(), 2u) << "one helper for each run of the tool";
    EXPECT_EQ(scene.tools_still_running(), std::vector<unsigned long>{});
    EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Standin, ToolHelpers,
                         testing::Values("helper-in-group", "helper-in-own-session"),
                         [](const auto& param_info) {
                             std::string name = param_info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// An owner that lets go of its home once the clean-up has begun, but before the clean-up
// has taken the registered actions (it waits for another thread's step), leaves the home to
// the clean-up instead of dropping its registration.
TEST(LateRelease, AHomeLetGoOfWhileTheCleanUpWaitsIsStillRemoved) {
    const platform::ChildOutput output =
        selftest::run_program(selftest::built_program("exit_cleanup_late_release"), {}, {});
    EXPECT_EQ(output.status.code, 0u) << output.stderr_bytes;
}

}  // namespace
}  // namespace exit_cleanup_test
