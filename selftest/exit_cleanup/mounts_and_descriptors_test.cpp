// What a tool finds and leaves that is not the suite's: a directory of the user's that the
// tool bind-mounted into its home is never emptied by the home's removal (its mount point
// is left and named), and the tool gets none of the suite's descriptors, also where the
// system refuses close_range and one is open above the open-file limit.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/child/start_process_posix.hpp"
#include "platform/files/filesystem.hpp"
#include "selftest/exit_cleanup/scene.hpp"
#include "selftest/support/programs.hpp"
#include "tests/home_fixture.hpp"

namespace exit_cleanup_test {
namespace {

#if defined(__linux__)
// A tool bind-mounts a directory from outside on "cache" in its home, in a mount namespace
// of the suite's own (unshare), as a container or a sandbox would.
TEST(BindMountInHome, TheOutsideFilesSurviveAndTheWarningNamesTheMountPoint) {
    if (selftest::run_program("unshare", {"--mount", "--propagation", "private", "true"})
            .status.code != 0u)
        GTEST_SKIP() << "no mount namespace can be made here";
    Scene scene;
    ASSERT_TRUE(scene.ready());
    auto outside = suite::TempHome::create();
    ASSERT_TRUE(outside.ok());
    const std::string kept = platform::join_path(outside.value().path(), "kept");
    ASSERT_TRUE(platform::write_file(kept, "the user's\n").ok());

    const platform::ChildOutput output = selftest::run_program(
        "unshare",
        {"--mount", "--propagation", "private", selftest::built_program("primer_first_install"),
         "--test-threads", "1", "sentinel_present_no_emit"},
        scene.environment("bind-mount", {{"EXIT_CLEANUP_OUTSIDE", outside.value().path()}}));

    ASSERT_TRUE(platform::path_exists(platform::join_path(scene.records_dir(), "mounted")))
        << output.stdout_bytes << output.stderr_bytes;
    EXPECT_EQ(output.status.code, 101u) << output.stdout_bytes << output.stderr_bytes;
    auto left = platform::read_file(kept);
    ASSERT_TRUE(left.ok()) << "the outside directory was emptied";
    EXPECT_EQ(left.value(), "the user's\n");
    const std::regex warning(
        "warning: failed to remove temporary home \"([^\"]+)\": left the mount point `\\1/cache` "
        "in place: the removal never enters another mount\n");
    EXPECT_TRUE(std::regex_search(output.stderr_bytes, warning)) << output.stderr_bytes;
}
#endif

// A descriptor inherited without close-on-exec, far above the open-file limit the suite
// was started with.
class HighDescriptor {
  public:
    static constexpr int NUMBER = 900;
    HighDescriptor() {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, NUMBER);
        ::close(null);
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = 64;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~HighDescriptor() {
        ::setrlimit(RLIMIT_NOFILE, &saved_);
        ::close(NUMBER);
    }
    HighDescriptor(const HighDescriptor&) = delete;
    HighDescriptor& operator=(const HighDescriptor&) = delete;

  private:
    rlimit saved_{};
};

TEST(ToolDescriptors, NoneAboveTheOpenFileLimitReachesTheTool) {
    for (const bool without_close_range : {false, true}) {
        Scene scene;
        ASSERT_TRUE(scene.ready());
        std::vector<std::string> argv_texts = {selftest::built_program("exit_cleanup_record_tool")};
        std::vector<std::string> env_texts = {"EXIT_CLEANUP_RECORDS=" + scene.records_dir(),
                                              "EXIT_CLEANUP_TOOL=fail"};
        platform::detail::StartPlan plan;
        plan.candidates = argv_texts;
        for (auto* texts : {&argv_texts, &env_texts}) {
            auto& pointers = texts == &argv_texts ? plan.argv : plan.envp;
            for (std::string& text : *texts)
                pointers.push_back(text.data());
            pointers.push_back(nullptr);
        }
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ASSERT_GE(null, 0);
        plan.input = plan.output = plan.errors = null;
        plan.without_close_range = without_close_range;
        std::optional<platform::IoResult<pid_t>> started;
        {
            const HighDescriptor high;
            ASSERT_EQ(::fcntl(HighDescriptor::NUMBER, F_GETFD), 0);
            started.emplace(platform::detail::start_process(plan));
        }
        ::close(null);
        ASSERT_TRUE(started->ok());
        int raw = 0;
        ASSERT_EQ(::waitpid(started->value(), &raw, 0), started->value());

        const auto starts = scene.tool_starts();
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts.front().second, "blocked:\nignored:\nopen:\n")
            << (without_close_range ? "without" : "with") << " close_range";
    }
}

}  // namespace
}  // namespace exit_cleanup_test
