// What lies outside the tool's process group (POSIX): a tool that moves into another group
// is still ended at its time limit, with what it started; and what the suite was given by
// whoever started it (a child it inherited across exec, a descriptor without close-on-exec)
// is neither ended by the suite's clean-up nor handed to the tool.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/filesystem.hpp"
#include "selftest/exit_cleanup/scene.hpp"
#include "selftest/support/programs.hpp"

namespace exit_cleanup_test {
namespace {

const std::vector<std::string> ONE_TEST = {"--exact",
                                           "first_install_emits_primer_and_writes_sentinel"};

// The tool hangs for a minute; a suite that cannot end it waits for that minute, and is
// ended itself well before.
TEST(ToolInAnotherGroup, IsEndedAtTheTimeLimitWithWhatItStarted) {
    Scene scene;
    ASSERT_TRUE(scene.ready());
    platform::ChildCommand command{selftest::built_program("primer_first_install"),
                                   ONE_TEST,
                                   scene.environment("leave-group", {{"PRIMER_TOOL_TIMEOUT", "1"}}),
                                   {}};
    command.limits.time = std::chrono::seconds(30);
    const auto ran = platform::run_child(command);
    ASSERT_TRUE(ran.ok());
    const platform::ChildOutput& output = ran.value();
    EXPECT_EQ(output.ending, platform::ChildEnding::Exited) << "the suite hung";
    EXPECT_EQ(output.status.code, 101u) << output.stdout_bytes << output.stderr_bytes;
    EXPECT_NE(output.stdout_bytes.find("did not finish within 1 s (PRIMER_TOOL_TIMEOUT)"),
              std::string::npos)
        << output.stdout_bytes;
    EXPECT_EQ(scene.tool_starts().size(), 2u) << "the tool and the child whose group it joined";
    EXPECT_EQ(scene.tools_still_running(), std::vector<unsigned long>{});
    EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
}

// Ends the process noted in a file when the test is over, whatever happened.
class NotedProcess {
  public:
    explicit NotedProcess(std::string note) : note_(std::move(note)) {}
    ~NotedProcess() {
        if (const auto pid = id())
            ::kill(static_cast<pid_t>(*pid), SIGKILL);
    }
    NotedProcess(const NotedProcess&) = delete;
    NotedProcess& operator=(const NotedProcess&) = delete;

    std::optional<unsigned long> id() const {
        std::ifstream in(note_);
        unsigned long pid = 0;
        if (in >> pid && pid > 0)
            return pid;
        return std::nullopt;
    }

  private:
    std::string note_;
};

// The shape of a CI step: it opens a log on descriptor 7, starts a helper in a session of
// its own, and then becomes the suite. The helper is older than any tool run and is no
// concern of the clean-up; the log must not reach the tool.
TEST(WhatTheSuiteInherited, IsLeftAloneAndNeverReachesTheTool) {
    Scene scene;
    ASSERT_TRUE(scene.ready());
    const std::string sleeper_note = platform::join_path(scene.records_dir(), "sleeper");
    const NotedProcess sleeper(sleeper_note);
    const std::string script =
        "exec 7>\"$1\"; setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $! >\"$2\"; "
        "shift 2; exec \"$@\"";
    std::vector<std::string> args = {"-c",
                                     script,
                                     "sh",
                                     platform::join_path(scene.records_dir(), "ci-log"),
                                     sleeper_note,
                                     selftest::built_program("primer_first_install"),
                                     "--test-threads",
                                     "1"};
    const platform::ChildOutput output =
        selftest::run_program("/bin/sh", args, scene.environment("fail", {}));

    EXPECT_EQ(output.status.code, 101u) << output.stdout_bytes << output.stderr_bytes;
    ASSERT_TRUE(sleeper.id().has_value()) << "the helper never started";
    EXPECT_TRUE(process_running(*sleeper.id())) << "the suite ended a process it inherited";
    const auto starts = scene.tool_starts();
    EXPECT_FALSE(starts.empty()) << "the run never got as far as the tool";
    for (const auto& [id, note] : starts)
        EXPECT_EQ(note, "blocked:\nignored:\nopen:\n") << "tool process " << id;
    EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
}

// Started with its standard input closed, the suite's first pipe takes descriptor 0; the
// tool must still get each end where it belongs.
TEST(WhatTheSuiteInherited, AClosedStandardInputChangesNothing) {
    Scene scene;
    ASSERT_TRUE(scene.ready());
    const platform::ChildOutput output = selftest::run_program(
        "/bin/sh",
        {"-c", "exec \"$@\" <&-", "sh", selftest::built_program("primer_first_install"),
         "--test-threads", "1"},
        scene.environment(std::nullopt, {}));
    EXPECT_EQ(output.status.code, 0u) << output.stdout_bytes << output.stderr_bytes;
    EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace exit_cleanup_test
