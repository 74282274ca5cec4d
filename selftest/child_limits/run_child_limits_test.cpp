// The stand-in tool in its hostile modes, run directly: every limit ends the run, and
// nothing the tool started is left running afterwards.

#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>
#endif

#include "platform/child/run_child.hpp"
#include "selftest/support/open_handles.hpp"
#include "selftest/support/programs.hpp"
#include "tests/home_fixture.hpp"
#include "tests/hook_invocation.hpp"

namespace {

constexpr const char* MAIN_AGENT_INPUT = R"({"session_id":"sess-limits"})";

struct Recorded {
    std::optional<std::uint64_t> pid;
};

// Runs the stand-in in `mode`, noting the child's process id.
platform::IoResult<platform::ChildOutput> run_standin(const std::string& mode,
                                                      platform::ChildLimits limits,
                                                      Recorded& recorded,
                                                      bool fail_the_wait = false) {
    auto home = suite::TempHome::create();
    if (!home.ok())
        return home.error();
    platform::ChildCommand command =
        suite::hook_check_command(suite::locate_tool(), home.value().path(), MAIN_AGENT_INPUT,
                                  {{"ZORBEL_STANDIN_FAULT", mode}});
    command.limits = limits;
    platform::ChildWaitSeam seam;
    seam.before_wait = [&recorded, fail_the_wait](std::uint64_t pid) -> platform::IoResult<void> {
        recorded.pid = pid;
        if (fail_the_wait)
            return platform::IoError::from_kind(platform::ErrorKind::Interrupted);
        return {};
    };
    return platform::run_child(command, seam);
}

#ifdef _WIN32
// A process whose every handle was closed can no longer be opened.
bool process_gone(std::uint64_t pid) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return true;
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}
bool group_gone(std::uint64_t pid) {
    return process_gone(pid);
}
#else
// Reaped: not even a zombie is left to wait for.
bool process_gone(std::uint64_t pid) {
    return ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) < 0 && errno == ECHILD &&
           ::kill(static_cast<pid_t>(pid), 0) < 0;
}
// Whether a live (not yet dead) process is in the group, from /proc/PID/stat: the state
// follows the command's closing parenthesis, the group id is two fields later.
bool live_member_of(std::uint64_t group) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 1));
        char state = 0;
        long parent = 0;
        unsigned long process_group = 0;
        if (fields >> state >> parent >> process_group && process_group == group && state != 'Z' &&
            state != 'X')
            return true;
    }
    return false;
}

// No live process is left in the child's group. A killed process takes a moment to die
// after the signal was sent, so this looks again for a few seconds before it gives up.
bool group_gone(std::uint64_t pid) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!live_member_of(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
#endif

platform::ChildLimits within_one_second() {
    platform::ChildLimits limits;
    limits.time = std::chrono::seconds(1);
    return limits;
}

TEST(RunChildLimitsTest, AToolThatNeverExitsIsEndedAtTheTimeLimit) {
    Recorded recorded;
    auto result = run_standin("hang", within_one_second(), recorded);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().ending, platform::ChildEnding::TimeLimit);
    EXPECT_FALSE(result.value().exited_before_limit);
    EXPECT_FALSE(result.value().status.success());
    ASSERT_TRUE(recorded.pid);
    EXPECT_TRUE(process_gone(*recorded.pid));
}

TEST(RunChildLimitsTest, AProcessLeftHoldingTheOutputIsEndedAtTheTimeLimit) {
    Recorded recorded;
    auto result = run_standin("grandchild-holds-output", within_one_second(), recorded);
    ASSERT_TRUE(result.ok());
    const platform::ChildOutput& output = result.value();
    EXPECT_EQ(output.ending, platform::ChildEnding::TimeLimit);
    EXPECT_TRUE(output.exited_before_limit);
    // What it printed before the limit is kept.
    EXPECT_NE(output.stdout_bytes.find("PreToolUse"), std::string::npos) << output.stdout_bytes;
    ASSERT_TRUE(recorded.pid);
    EXPECT_TRUE(group_gone(*recorded.pid));
}

TEST(RunChildLimitsTest, OutputPastTheLimitEndsTheToolAndKeepsTheStart) {
    Recorded recorded;
    platform::ChildLimits limits = within_one_second();
    limits.time = std::chrono::seconds(60);  // the output limit must come first
    limits.output_bytes_per_stream = 1u << 20;
    auto result = run_standin("endless-output", limits, recorded);
    ASSERT_TRUE(result.ok());
    const platform::ChildOutput& output = result.value();
    EXPECT_EQ(output.ending, platform::ChildEnding::OutputLimit);
    EXPECT_EQ(output.stdout_bytes.size(), 1u << 20);
    EXPECT_EQ(output.stdout_bytes.substr(0, 6), "y\ny\ny\n");
    EXPECT_GT(output.stdout_dropped, 0u);
    EXPECT_EQ(output.stderr_dropped, 0u);
    ASSERT_TRUE(recorded.pid);
    EXPECT_TRUE(process_gone(*recorded.pid));
}

TEST(RunChildLimitsTest, AWellBehavedToolIsUntouchedByTheLimits) {
    Recorded recorded;
    platform::ChildLimits limits = within_one_second();
    limits.time = std::chrono::seconds(60);
    limits.output_bytes_per_stream = 4u << 20;  // above the 3 MiB floods
    auto result = run_standin("huge-output", limits, recorded);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().ending, platform::ChildEnding::Exited);
    EXPECT_TRUE(result.value().status.success());
    EXPECT_EQ(result.value().stderr_bytes.size(), 3u << 20);
    EXPECT_EQ(result.value().stdout_dropped + result.value().stderr_dropped, 0u);
}

// The limit holds for each stream on its own: output exactly at the limit is whole, and
// standard error past it ends the run as standard output would.
TEST(RunChildLimitsTest, EachStreamIsKeptUpToItsLimit) {
    constexpr std::size_t limit = 64u << 10;
    struct Case {
        std::size_t flood;  // bytes the probe writes to standard error, then to its output
        platform::ChildEnding ending;
        std::string stdout_bytes;
        std::string stderr_bytes;
        bool stderr_dropped;
    };
    const Case cases[] = {
        {limit, platform::ChildEnding::Exited, std::string(limit, 'o'), std::string(limit, 'e'),
         false},
        // The probe is still writing standard error when the run ends, so it has written no
        // output yet.
        {4u << 20, platform::ChildEnding::OutputLimit, "", std::string(limit, 'e'), true},
    };
    for (const Case& c : cases) {
        platform::ChildCommand command{selftest::built_program("suite_child_probe"),
                                       {"--probe-flood=" + std::to_string(c.flood)},
                                       {},
                                       {}};
        command.limits.time = std::chrono::seconds(60);
        command.limits.output_bytes_per_stream = limit;
        auto result = platform::run_child(command);
        ASSERT_TRUE(result.ok()) << c.flood;
        const platform::ChildOutput& output = result.value();
        EXPECT_EQ(output.ending, c.ending) << c.flood;
        EXPECT_EQ(output.status.success(), c.ending == platform::ChildEnding::Exited) << c.flood;
        EXPECT_EQ(output.stdout_bytes, c.stdout_bytes) << c.flood;
        EXPECT_EQ(output.stderr_bytes, c.stderr_bytes) << c.flood;
        EXPECT_EQ(output.stdout_dropped, 0u) << c.flood;
        EXPECT_EQ(output.stderr_dropped > 0, c.stderr_dropped) << c.flood;
    }
}

TEST(RunChildLimitsTest, AFailedWaitStillEndsTheChildAndClosesItsHandles) {
    for (const char* mode : {"none", "grandchild-holds-output"}) {
        const auto before = selftest::open_handle_count();
        Recorded recorded;
        auto result = run_standin(mode, within_one_second(), recorded, true);
        ASSERT_FALSE(result.ok()) << mode;
        EXPECT_EQ(result.error().kind(), platform::ErrorKind::Interrupted) << mode;
        ASSERT_TRUE(recorded.pid) << mode;
        EXPECT_TRUE(process_gone(*recorded.pid)) << mode;
        EXPECT_TRUE(group_gone(*recorded.pid)) << mode;
        EXPECT_EQ(selftest::open_handle_count(), before) << mode;
    }
}

// The exit clean-up (what the process's exit paths run) ends a child that would never end,
// and no child starts after it.
TEST(RunChildLimitsTest, TheExitCleanUpEndsALiveChild) {
    const auto output = selftest::run_program(selftest::built_program("child_cleanup_probe"), {});
#ifdef _WIN32
    const std::string ended = "exit code 1";  // what ending the job gives every process
#else
    const std::string ended = "SIGKILL";
#endif
    EXPECT_EQ(output.stdout_bytes, "hanging before the clean-up: yes\nended by: " + ended +
                                       "\nstarted after the clean-up: no (the process is ending)\n")
        << output.stderr_bytes;
    EXPECT_EQ(output.status.code, 0u);
}

}  // namespace
