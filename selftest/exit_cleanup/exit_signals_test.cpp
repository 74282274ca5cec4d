// SIGINT, SIGTERM, SIGHUP, SIGQUIT and the other signals that end a process by default, sent
// to the runner alone while tests are in flight: the run removes its homes, ends the tool it
// started, and then dies by that same signal. The same signal twice within moments (a
// closed terminal's pair) is one request. The tool starts with none of those signals
// blocked, although the runner keeps them blocked. A crash signal ends the tool before the
// runner dies by it. A second request while the clean-up is stuck ends the runner at once;
// signals a parent left ignored change nothing; and the clean-up never signals a group it no
// longer owns.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child/run_child.hpp"
#include "platform/files/filesystem.hpp"
#include "selftest/exit_cleanup/scene.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/programs.hpp"
#include "tests/home_fixture.hpp"

extern char** environ;

namespace exit_cleanup_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto GENEROUS = std::chrono::seconds(60);

// The runner started in the background (a name without a slash is searched for on PATH),
// its standard output written to `output` (discarded by default) and its standard error to
// `errors`. Killed and
// reaped if the test ends before it did.
class Background {
  public:
    Background(const std::string& program, const std::vector<std::string>& args,
               const std::vector<platform::EnvEdit>& edits, const std::string& errors,
               const std::string& output = "/dev/null") {
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            bool replaced = false;
            for (const auto& edit : edits)
                replaced = replaced || text.starts_with(edit.name + "=");
            if (!replaced)
                env.push_back(text);
        }
        for (const auto& edit : edits)
            if (edit.value)
                env.push_back(edit.name + "=" + *edit.value);
        std::vector<std::string> argv_texts = {program};
        argv_texts.insert(argv_texts.end(), args.begin(), args.end());

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int error = ::posix_spawnp(&pid_, program.c_str(), &actions, nullptr,
                                         pointers(argv_texts).data(), pointers(env).data());
        ::posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            pid_ = -1;
    }
    ~Background() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    pid_t pid() const { return pid_; }

    // The raw wait status, or nothing when it has not ended within a generous while.
    std::optional<int> wait() {
        const auto give_up = Clock::now() + GENEROUS;
        while (Clock::now() < give_up) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                pid_ = -1;
                return raw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

  private:
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (auto& text : texts)
            result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    }

    pid_t pid_ = -1;
};

// Waits a generous while until `ready` says so.
template <typename Ready>
bool wait_until(const Ready& ready) {
    const auto give_up = Clock::now() + GENEROUS;
    while (!ready()) {
        if (Clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool wait_for_tool_start(const Scene& scene) {
    return wait_until([&] { return !scene.tool_starts().empty(); });
}

// SIGQUIT's default action dumps core; no core file is left where the tests run.
class NoCoreFiles {
  public:
    NoCoreFiles() {
        ::getrlimit(RLIMIT_CORE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreFiles() { ::setrlimit(RLIMIT_CORE, &saved_); }
    NoCoreFiles(const NoCoreFiles&) = delete;
    NoCoreFiles& operator=(const NoCoreFiles&) = delete;

  private:
    rlimit saved_{};
};

struct SignalCase {
    int signal;
    const char* threads;
    int sends = 1;  // a millisecond apart
};

void PrintTo(const SignalCase& sent, std::ostream* out) {
    *out << platform::signal_name(sent.signal) << " x" << sent.sends << " with " << sent.threads
         << " threads";
}

class EndingSignals : public testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignals, CleanUpThenDieByTheSameSignal) {
    const SignalCase& sent = GetParam();
    Scene scene;
    ASSERT_TRUE(scene.ready());
    const std::string errors = platform::join_path(scene.records_dir(), "runner-errors");
    const NoCoreFiles no_core_files;  // inherited by the runner
    Background runner(selftest::built_program("primer_first_install"),
                      {"--test-threads", sent.threads}, scene.environment("hang", {}), errors);
    ASSERT_GT(runner.pid(), 0);
    ASSERT_TRUE(wait_for_tool_start(scene)) << "the tool never started";
    ASSERT_FALSE(scene.leftovers().empty()) << "a test in flight holds its home";

    for (int sent_before = 0; sent_before < sent.sends; ++sent_before) {
        if (sent_before > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(::kill(runner.pid(), sent.signal), 0);
    }
    const std::optional<int> raw = runner.wait();

    ASSERT_TRUE(raw.has_value()) << "the runner did not end";
    ASSERT_TRUE(WIFSIGNALED(*raw)) << "exit status " << WEXITSTATUS(*raw);
    EXPECT_EQ(WTERMSIG(*raw), sent.signal);
    EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
    // Nothing to say on the way out (a sanitizer's report would show here).
    std::ifstream error_text(errors, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(error_text), {}), "");
    for (const auto& [id, note] : scene.tool_starts())
        EXPECT_EQ(note, "blocked:\nignored:\nopen:\n") << "tool process " << id;
    EXPECT_EQ(scene.tools_still_running(), std::vector<unsigned long>{});
}

INSTANTIATE_TEST_SUITE_P(Runner, EndingSignals,
                         testing::Values(SignalCase{SIGINT, "1"}, SignalCase{SIGTERM, "3"},
                                         SignalCase{SIGHUP, "3"}, SignalCase{SIGQUIT, "3"},
                                         SignalCase{SIGHUP, "3", 2}, SignalCase{SIGUSR1, "3"},
                                         SignalCase{SIGALRM, "1"}, SignalCase{SIGXCPU, "3"}),
                         [](const auto& param_info) {
                             const SignalCase& sent = param_info.param;
                             return platform::signal_name(sent.signal).substr(3) + "_threads_" +
                                    sent.threads + (sent.sends > 1 ? "_twice" : "");
                         });

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct RequestCase {
    int signal;
    const char* format;
    bool capture = true;  // without, failure reports would go to standard error at once
};

void PrintTo(const RequestCase& sent, std::ostream* out) {
    *out << platform::signal_name(sent.signal) << " in the " << sent.format << " format"
         << (sent.capture ? "" : " without capture");
}

class RequestWithToolsInFlight : public testing::TestWithParam<RequestCase> {};

// A request to end while one test's tool runs and two more tests wait for ENV_LOCK. The
// clean-up kills the tool and refuses the waiting tests their homes; the run's main thread
// gets to take those endings (the program holds its clean-up back until it has), and
// reports none of them: the report stops where the request came, no JUnit file is written,
// no failure is reported on standard error, and the run dies by the request's signal.
TEST_P(RequestWithToolsInFlight, NothingTheCleanUpCausedIsReported) {
    const RequestCase& sent = GetParam();
    Scene scene;
    ASSERT_TRUE(scene.ready());
    const std::string errors = platform::join_path(scene.records_dir(), "runner-errors");
    const std::string report = platform::join_path(scene.records_dir(), "report");
    const std::string junit_file = platform::join_path(scene.records_dir(), "test.xml");
    const NoCoreFiles no_core_files;
    std::vector<std::string> args = {"-X",        "experimental",   "--format",
                                     sent.format, "--test-threads", "3"};
    if (!sent.capture)
        args.push_back("--no-capture");
    Background runner(selftest::built_program("exit_cleanup_held_request"), args,
                      scene.environment("hang", {{"ALLOW_UNSTABLE_OPTIONS", "1"},
                                                 {"XML_OUTPUT_FILE", junit_file}}),
                      errors, report);
    ASSERT_GT(runner.pid(), 0);
    ASSERT_TRUE(wait_for_tool_start(scene)) << "the tool never started";

    ASSERT_EQ(::kill(runner.pid(), sent.signal), 0);
    const std::optional<int> raw = runner.wait();

    ASSERT_TRUE(raw.has_value()) << "the runner did not end";
    ASSERT_TRUE(WIFSIGNALED(*raw)) << "exit status " << WEXITSTATUS(*raw);
    EXPECT_EQ(WTERMSIG(*raw), sent.signal);
    selftest::expect_golden(std::string("exit_cleanup/request-") + sent.format +
                                (sent.capture ? "" : "-no-capture") + ".txt",
                            file_text(report));
    EXPECT_FALSE(platform::path_exists(junit_file)) << file_text(junit_file);
    EXPECT_EQ(file_text(errors), "");
    EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
    EXPECT_EQ(scene.tools_still_running(), std::vector<unsigned long>{});
}

std::vector<RequestCase> every_request_in_every_format() {
    std::vector<RequestCase> cases;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR2})
        for (const char* format : {"pretty", "terse", "json", "junit"})
            cases.push_back({signal, format});
    cases.push_back({SIGTERM, "pretty", false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Runner, RequestWithToolsInFlight,
                         testing::ValuesIn(every_request_in_every_format()),
                         [](const auto& param_info) {
                             const RequestCase& sent = param_info.param;
                             return platform::signal_name(sent.signal).substr(3) + "_" +
                                    sent.format + (sent.capture ? "" : "_no_capture");
                         });

class CrashSignals : public testing::TestWithParam<int> {};

// The runner itself crashes, or is sent a crash signal: no clean-up may run then, but the
// tool in flight is ended before the runner dies by the signal. (Its home may stay.) Under
// a sanitizer, its report and exit status stand in for the signal.
TEST_P(CrashSignals, EndTheToolThenTheRunner) {
    const int signal = GetParam();
    Scene scene;
    ASSERT_TRUE(scene.ready());
    const std::string errors = platform::join_path(scene.records_dir(), "runner-errors");
    const NoCoreFiles no_core_files;
    Background runner(selftest::built_program("primer_first_install"), {"--test-threads", "3"},
                      scene.environment("hang", {}), errors);
    ASSERT_GT(runner.pid(), 0);
    ASSERT_TRUE(wait_for_tool_start(scene)) << "the tool never started";

    ASSERT_EQ(::kill(runner.pid(), signal), 0);
    const std::optional<int> raw = runner.wait();

    ASSERT_TRUE(raw.has_value()) << "the runner did not end";
    std::ifstream error_text(errors, std::ios::binary);
    const std::string said(std::istreambuf_iterator<char>(error_text), {});
    if (said.find("Sanitizer") == std::string::npos) {
        ASSERT_TRUE(WIFSIGNALED(*raw)) << "exit status " << WEXITSTATUS(*raw) << "\n" << said;
        EXPECT_EQ(WTERMSIG(*raw), signal);
    } else {
        EXPECT_FALSE(WIFEXITED(*raw) && WEXITSTATUS(*raw) == 0) << said;
    }
    EXPECT_EQ(scene.tools_still_running(), std::vector<unsigned long>{});
}

INSTANTIATE_TEST_SUITE_P(Runner, CrashSignals, testing::Values(SIGSEGV, SIGBUS, SIGABRT),
                         [](const auto& param_info) {
                             return platform::signal_name(param_info.param).substr(3);
                         });

// SIGKILL of the runner leaves no clean-up to run (homes may stay), but on Linux the tool in
// flight was started bound to the thread that started it and ends with the runner.
#if defined(__linux__)
TEST(KilledRunner, TakesTheToolInFlightWithIt) {
    Scene scene;
    ASSERT_TRUE(scene.ready());
    Background runner(selftest::built_program("primer_first_install"), {"--test-threads", "3"},
                      scene.environment("hang", {}),
                      platform::join_path(scene.records_dir(), "runner-errors"));
    ASSERT_GT(runner.pid(), 0);
    ASSERT_TRUE(wait_for_tool_start(scene)) << "the tool never started";

    ASSERT_EQ(::kill(runner.pid(), SIGKILL), 0);
    const std::optional<int> raw = runner.wait();

    ASSERT_TRUE(raw.has_value()) << "the runner did not end";
    ASSERT_TRUE(WIFSIGNALED(*raw) && WTERMSIG(*raw) == SIGKILL);
    EXPECT_EQ(scene.tools_still_running(), std::vector<unsigned long>{});
}
#endif

// A killed process still finishes the system call it is in; the clean-up removes files
// only once the tool it killed has ended.
TEST(KilledTool, HasEndedWhenTheCleanUpReturns) {
    Scene scene;
    ASSERT_TRUE(scene.ready());
    const platform::ChildOutput output = selftest::run_program(
        selftest::built_program("exit_cleanup_killed_tool"), {}, scene.environment("hang", {}));
    EXPECT_EQ(output.status.code, 0u) << output.stderr_bytes;
    EXPECT_EQ(scene.tools_still_running(), std::vector<unsigned long>{});
}

// A second request while the clean-up is stuck ends the process at once, by its own signal,
// instead of waiting behind the first.
TEST(SecondRequest, EndsTheProcessAtOnceWhileTheCleanUpIsStuck) {
    Scene scene;
    ASSERT_TRUE(scene.ready());
    const auto mark = [&](const char* name) {
        return platform::path_exists(platform::join_path(scene.records_dir(), name));
    };
    Background stuck(selftest::built_program("exit_cleanup_stuck_cleanup"), {},
                     scene.environment(std::nullopt, {}),
                     platform::join_path(scene.records_dir(), "errors"));
    ASSERT_GT(stuck.pid(), 0);
    ASSERT_TRUE(wait_until([&] { return mark("ready"); }));

    ASSERT_EQ(::kill(stuck.pid(), SIGTERM), 0);
    ASSERT_TRUE(wait_until([&] { return mark("cleaning"); }));
    ASSERT_EQ(::kill(stuck.pid(), SIGINT), 0);
    const std::optional<int> raw = stuck.wait();

    ASSERT_TRUE(raw.has_value()) << "the program did not end";
    ASSERT_TRUE(WIFSIGNALED(*raw)) << "exit status " << WEXITSTATUS(*raw);
    EXPECT_EQ(WTERMSIG(*raw), SIGINT) << "the second request waited for the clean-up";
}

// A parent may start the suite with signals ignored; SIGCHLD ignored would have the system
// reap every tool before the run could wait for it. The run passes like any other, and the
// tool starts with every signal at its default and none blocked.
TEST(InheritedSignals, NeitherBreakARunNorReachTheTool) {
    struct Run {
        std::optional<std::string> tool_mode;  // none: the bundled stand-in
        std::uint32_t status;
    };
    for (const Run& run : {Run{std::nullopt, 0}, Run{"fail", 101}}) {
        Scene scene;
        ASSERT_TRUE(scene.ready());
        const platform::ChildOutput output = selftest::run_program(
            selftest::built_program("exit_cleanup_ignoring_launcher"),
            {selftest::built_program("primer_first_install"), "--test-threads", "1"},
            scene.environment(run.tool_mode, {}));
        const std::string tool = run.tool_mode.value_or("stand-in");
        EXPECT_EQ(output.status.code, run.status) << tool << "\n"
                                                  << output.stdout_bytes << output.stderr_bytes;
        for (const auto& [id, note] : scene.tool_starts())
            EXPECT_EQ(note, "blocked:\nignored:\nopen:\n") << tool << " process " << id;
        if (run.tool_mode) {
            EXPECT_FALSE(scene.tool_starts().empty()) << "the run never got as far as the tool";
        }
        EXPECT_EQ(scene.leftovers(), std::vector<std::string>{}) << tool;
    }
}

// The clean-up takes the tool's action while the tool runs, then is held back until the
// tool has exited and its owner has reaped it; the action must not signal the tool's group
// then, whose id is free for reuse.
TEST(ReapedTool, ItsGroupIsNeverSignalledByTheCleanUp) {
    Scene scene;
    ASSERT_TRUE(scene.ready());
    const platform::ChildOutput output =
        selftest::run_program(selftest::built_program("exit_cleanup_reaped_group"), {},
                              scene.environment("exit-on-go", {}));
    EXPECT_EQ(output.status.code, 0u)
        << "1: signalled after the reap; 2: no scene; " << output.stderr_bytes;
}

// As PID 1 of a pid namespace (a container started without an init) the kernel drops every
// signal that has no handler, the process's own included. Wherever the suite relies on a
// signal's default action to end it, it ends all the same, with the status a shell gives a
// death by that signal (unshare passes it on). `unshare --pid --fork` makes the program PID 1.
bool can_be_pid1() {
    return selftest::run_program("unshare", {"--pid", "--fork", "--mount-proc", "true"})
               .status.code == 0u;
}

// The one child of `parent`: the program unshare started.
pid_t only_child_of(pid_t parent) {
    const std::string path =
        "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    pid_t child = 0;
    (void)wait_until([&] {
        std::ifstream listed(path);
        return static_cast<bool>(listed >> child);
    });
    return child;
}

std::string text_of(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

struct Pid1Case {
    const char* name;
    bool stuck_cleanup;      // the program whose clean-up gets stuck, else the suite
    std::vector<int> sends;  // the stuck program: the second once the clean-up is stuck
    int status;              // what unshare passes on
};

void PrintTo(const Pid1Case& sent, std::ostream* out) {
    *out << sent.name;
}

class AsPid1 : public testing::TestWithParam<Pid1Case> {};

TEST_P(AsPid1, EndsAsTheSignalWould) {
    const Pid1Case& sent = GetParam();
    if (!can_be_pid1())
        GTEST_SKIP() << "no pid namespace can be made here";
    Scene scene;
    ASSERT_TRUE(scene.ready());
    // The tools note their ids as the namespace gives them, which name other processes
    // outside it: the scene, which ends the noted tools still running, must never see them.
    auto records = suite::TempHome::create();
    ASSERT_TRUE(records.ok());
    const std::string& records_dir = records.value().path();
    std::vector<platform::EnvEdit> environment = scene.environment(
        sent.stuck_cleanup ? std::nullopt : std::optional<std::string>("hang"), {});
    for (platform::EnvEdit& edit : environment)
        if (edit.value == scene.records_dir())
            edit.value = records_dir;
    const auto mark = [&](const char* name) {
        return platform::path_exists(platform::join_path(records_dir, name));
    };
    const std::string errors = platform::join_path(records_dir, "runner-errors");
    const NoCoreFiles no_core_files;
    std::vector<std::string> args = {"--pid", "--fork", "--mount-proc", "--kill-child"};
    if (sent.stuck_cleanup) {
        args.push_back(selftest::built_program("exit_cleanup_stuck_cleanup"));
    } else {
        args.insert(args.end(),
                    {selftest::built_program("primer_first_install"), "--test-threads", "1"});
    }
    Background unshare("unshare", args, environment, errors);
    ASSERT_GT(unshare.pid(), 0);
    ASSERT_TRUE(wait_until([&] {
        if (sent.stuck_cleanup)
            return mark("ready");
        for (const auto& entry : std::filesystem::directory_iterator(records_dir))
            if (entry.path().filename().string().find_first_not_of("0123456789") ==
                std::string::npos)
                return true;
        return false;
    })) << "not ready\n"
        << text_of(errors);
    const pid_t pid1 = only_child_of(unshare.pid());
    ASSERT_GT(pid1, 0);

    for (std::size_t i = 0; i < sent.sends.size(); ++i) {
        if (i > 0) {
            ASSERT_TRUE(wait_until([&] { return mark("cleaning"); }));
        }
        ASSERT_EQ(::kill(pid1, sent.sends[i]), 0);
    }
    const std::optional<int> raw = unshare.wait();

    ASSERT_TRUE(raw.has_value()) << "PID 1 did not end";
    ASSERT_TRUE(WIFEXITED(*raw)) << "signal " << WTERMSIG(*raw);
    // Under a sanitizer, its report and exit status stand in for a crash signal's.
    const std::string said = text_of(errors);
    if (said.find("Sanitizer") == std::string::npos) {
        EXPECT_EQ(WEXITSTATUS(*raw), sent.status) << said;
    } else {
        EXPECT_EQ(sent.sends.front(), SIGSEGV) << said;
        EXPECT_NE(WEXITSTATUS(*raw), 0) << said;
    }
    // (Its tools ended with the namespace: the system ends every process in it with its
    // PID 1.)
    if (!sent.stuck_cleanup && sent.sends.front() == SIGTERM) {
        EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runner, AsPid1,
    testing::Values(Pid1Case{"request", false, {SIGTERM}, 128 + SIGTERM},
                    Pid1Case{"second_request_while_stuck", true, {SIGTERM, SIGINT}, 128 + SIGINT},
                    Pid1Case{"crash_signal_from_outside", false, {SIGSEGV}, 128 + SIGSEGV}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The clean-up of one request has a time of its own (a home on a file system that no longer
// answers would hold it for ever): once it is over, the process ends with the request's
// status and names on standard error what it had not removed.
TEST(RequestCleanUp, EndsWithTheRequestWhenItsTimeIsUp) {
    Scene scene;
    ASSERT_TRUE(scene.ready());
    const std::string errors = platform::join_path(scene.records_dir(), "errors");
    Background hung(selftest::built_program("exit_cleanup_stuck_cleanup"), {"hung"},
                    scene.environment(std::nullopt, {}), errors);
    ASSERT_GT(hung.pid(), 0);
    ASSERT_TRUE(wait_until(
        [&] { return platform::path_exists(platform::join_path(scene.records_dir(), "ready")); }));

    ASSERT_EQ(::kill(hung.pid(), SIGTERM), 0);
    const std::optional<int> raw = hung.wait();

    ASSERT_TRUE(raw.has_value()) << "the program did not end";
    ASSERT_TRUE(WIFSIGNALED(*raw)) << "exit status " << WEXITSTATUS(*raw);
    EXPECT_EQ(WTERMSIG(*raw), SIGTERM);
    EXPECT_EQ(text_of(errors),
              "warning: the clean-up after SIGTERM did not finish within 1 s; not removed or "
              "ended: hung-home\n");
}

// A killed tool that cannot be waited for (here: traced by a helper of its own that never
// waits for it, as a tool in a system call that does not return cannot be) holds the run
// only for a bounded while: the run is reported as not finished, and the process is left
// to the sweep, which reaps it once the helper is gone.
#if defined(__linux__)
TEST(UnendingTool, TheRunIsReportedAsNotFinished) {
    Scene scene;
    ASSERT_TRUE(scene.ready());
    const std::string output = platform::join_path(scene.records_dir(), "runner-output");
    Background runner(selftest::built_program("primer_first_install"),
                      {"--test-threads", "1", "sentinel_present_no_emit"},
                      scene.environment("traced", {{"PRIMER_TOOL_TIMEOUT", "1"}}),
                      platform::join_path(scene.records_dir(), "runner-errors"), output);
    ASSERT_GT(runner.pid(), 0);
    ASSERT_TRUE(wait_until([&] {
        return platform::path_exists(platform::join_path(scene.records_dir(), "traced")) ||
               platform::path_exists(platform::join_path(scene.records_dir(), "untraceable"));
    }));
    if (platform::path_exists(platform::join_path(scene.records_dir(), "untraceable")))
        GTEST_SKIP() << "a process cannot trace its parent here";
    const std::optional<int> raw = runner.wait();

    ASSERT_TRUE(raw.has_value()) << "the runner did not end";
    EXPECT_TRUE(WIFEXITED(*raw) && WEXITSTATUS(*raw) == 101);
    const std::string said = text_of(output);
    EXPECT_NE(said.find("zorbel hook-check subprocess did not end: "), std::string::npos) << said;
    EXPECT_NE(said.find("did not end within 5 s of being killed"), std::string::npos) << said;
    EXPECT_EQ(scene.tools_still_running(), std::vector<unsigned long>{});
    EXPECT_EQ(scene.leftovers(), std::vector<std::string>{});
}
#endif

// A stack overflow on a thread started as the runner starts its workers still reaches the
// crash handler, which ends the tool and its group: the thread has an alternate signal
// stack.
TEST(StackOverflow, EndsTheToolAndItsGroup) {
    Scene scene;
    ASSERT_TRUE(scene.ready());
    const NoCoreFiles no_core_files;
    const platform::ChildOutput output =
        selftest::run_program(selftest::built_program("exit_cleanup_overflowing_runner"),
                              {selftest::built_program("exit_cleanup_record_tool")},
                              scene.environment("group-helper", {}));
    EXPECT_EQ(scene.tool_starts().size(), 2u) << output.stderr_bytes;
    if (output.stderr_bytes.find("Sanitizer") == std::string::npos) {
        EXPECT_EQ(output.status.signal, SIGSEGV) << output.stderr_bytes;
    }
    EXPECT_EQ(scene.tools_still_running(), std::vector<unsigned long>{});
}

}  // namespace
}  // namespace exit_cleanup_test
