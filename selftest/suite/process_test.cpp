/*
 * Runs a probe program as a child process and checks what crosses the boundary in each direction:
 * arguments, environment edits and input bytes going in, output bytes and exit status coming back.
 * Most tests go through selftest::run_program and read the probe's JSON report with dump_of; those
 * that expect a refusal, or start children from several threads, call platform::run_child and look
 * at its result themselves. The last part depends on the platform and checks that a child gets no
 * handles or descriptors beyond its own.
 */
#include "platform/child/run_child.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "failure/debug_form.hpp"
#include "selftest/support/open_handles.hpp"
#include "selftest/support/programs.hpp"
#include "selftest/support/scoped_env.hpp"

namespace {

std::string probe() {
    return selftest::built_program("suite_child_probe");
}

// Parsing throws if the probe printed anything but JSON, so this suits only runs in which the
// probe prints its report.
nlohmann::json dump_of(const platform::ChildOutput& output) {
    return nlohmann::json::parse(output.stdout_bytes);
}

TEST(RunChildTest, ArgumentsArriveUnchangedWhateverTheyHold) {
    // Each entry could be lost or split if a command line were joined and parsed carelessly: the
    // empty string, whitespace, quotes, and backslashes at the end or before a quote.
    const std::vector<std::string> args = {"plain",           "with space",         "",
                                           "quote\"inside",   "tab\there",          "trailing\\",
                                           "back\\\\\"slash", "\\\\server\\share\\"};
    const auto output = selftest::run_program(probe(), args);
    EXPECT_EQ(dump_of(output)["args"], nlohmann::json(args));
    // Split from the system's command line by the platform layer, as the runtime did.
    EXPECT_EQ(dump_of(output)["process_args"], nlohmann::json(args));
}

TEST(RunChildTest, InputBytesArriveExactlyAndTheEditsApplyInOrder) {
    selftest::ScopedEnv inherited("PROBE_INHERITED", "from parent");
    selftest::ScopedEnv removed("PROBE_REMOVED", "from parent");
    const char raw[] = "line\r\nNUL\0byte\xff end";
    // The explicit length keeps the embedded NUL and drops only the literal's own terminator,
    // leaving 19 bytes, the same 19 that stdin_hex spells out below.
    const std::string input(raw, sizeof raw - 1);
    // Order decides the outcome: PROBE_SET ends as "second" because the later edit wins, and
    // PROBE_BACK exists because it is set after being removed.
    const auto output = selftest::run_program(probe(), {},
                                              {{"PROBE_SET", "first"},
                                               {"PROBE_REMOVED", std::nullopt},
                                               {"PROBE_SET", "second"},
                                               {"PROBE_BACK", std::nullopt},
                                               {"PROBE_BACK", "again"}},
                                              input);
    const auto report = dump_of(output);
    const auto& env = report["env"];
    EXPECT_EQ(env["PROBE_INHERITED"], "from parent");
    EXPECT_FALSE(env.contains("PROBE_REMOVED"));
    EXPECT_EQ(env["PROBE_SET"], "second");
    EXPECT_EQ(env["PROBE_BACK"], "again");
    EXPECT_EQ(report["stdin_hex"], "6c696e650d0a4e554c0062797465ff20656e64");
    // The parent's environment is untouched by the edits.
    EXPECT_EQ(platform::env_var("PROBE_REMOVED"), "from parent");
    // This holds only if the environment the suite was started in has no PROBE_SET of its own.
    EXPECT_EQ(platform::env_var("PROBE_SET"), std::nullopt);
}

TEST(RunChildTest, MegabytesOnBothStreamsDoNotDeadlock) {
    // 8 MiB per stream is far more than a pipe buffers, so a parent that wrote all its input
    // before reading, or drained one output before the other, would block forever along with the
    // child.
    constexpr std::size_t size = 8u << 20;
    const auto output = selftest::run_program(probe(), {"--probe-flood=" + std::to_string(size)},
                                              {}, std::string(size, 'i'));
    EXPECT_TRUE(output.status.success());
    EXPECT_EQ(output.stdout_bytes, std::string(size, 'o'));
    EXPECT_EQ(output.stderr_bytes, std::string(size, 'e'));
}

// The child exits with most of the 16 MiB unread, so the parent's write is cut short; that must
// neither hide the output and status nor end the parent.
TEST(RunChildTest, AChildThatNeverReadsItsLargeInputStillGivesItsOutputAndStatus) {
    const auto output =
        selftest::run_program(probe(), {"--probe-no-read"}, {}, std::string(16u << 20, 'i'));
    EXPECT_EQ(output.status.code, 7u);
    EXPECT_FALSE(output.status.success());
    EXPECT_EQ(output.stdout_bytes, "bye\n");
    EXPECT_EQ(failure::debug_exit_status(output.status), "ExitStatus(ExitStatus(7))");
}

TEST(RunChildTest, ExitCodesAndAbnormalEnds) {
    EXPECT_EQ(selftest::run_program(probe(), {"--probe-exit=0"}).status.code, 0u);
    EXPECT_EQ(selftest::run_program(probe(), {"--probe-exit=42"}).status.code, 42u);

    const auto aborted = selftest::run_program(probe(), {"--probe-abort"});
    EXPECT_FALSE(aborted.status.success());
    // The status itself tells the two endings apart: a signal number where abort raises one, a
    // plain exit code otherwise.
    if (aborted.status.signal) {
        EXPECT_EQ(failure::debug_exit_status(aborted.status), "ExitStatus(ExitStatus(signal: 6))");
    } else {
        EXPECT_EQ(aborted.status.code, 3u);  // the C runtime's abort on Windows
    }
}

TEST(RunChildTest, AProgramThatDoesNotExistIsAnError) {
    platform::ChildCommand command{probe() + "-missing", {}, {}, {}};
    auto result = platform::run_child(command);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), platform::ErrorKind::NotFound);
}

TEST(RunChildTest, InvalidEditsAreRefusedBeforeStarting) {
    // An empty name, a name holding "=", and a value holding a NUL cannot be written as a
    // NUL-terminated NAME=value entry. The length 3 keeps the NUL, which would otherwise cut the
    // value to "x".
    for (const platform::EnvEdit& edit : {platform::EnvEdit{"", "x"}, platform::EnvEdit{"A=B", "x"},
                                          platform::EnvEdit{"A", std::string("x\0y", 3)}}) {
        platform::ChildCommand command{probe(), {}, {edit}, {}};
        auto result = platform::run_child(command);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), platform::ErrorKind::InvalidInput);
    }
}

// Each refusal names what is wrong; an invalid edit is named before an invalid argument.
TEST(RunChildTest, RefusedCommandsNameWhatIsWrong) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::vector<platform::EnvEdit> edits;
        std::string message;
    };
    const std::string nul_argument("a\0b", 3);
    // The third case is wrong in two ways, so its message shows which check comes first.
    std::vector<Case> cases = {
        {probe(), {}, {{"A=B", "x"}}, "invalid environment variable"},
        {probe(), {"ok", nul_argument}, {}, "argument contains a NUL character"},
        {probe(), {nul_argument}, {{"", "x"}}, "invalid environment variable"},
    };
#ifdef _WIN32
    // The program name is quoted without escapes, so it cannot hold a double quote.
    cases.push_back({probe() + "\"", {}, {}, "program path contains a double quote"});
    // Two faults again: the program path is reported ahead of the argument.
    cases.push_back({probe() + "\"", {nul_argument}, {}, "program path contains a double quote"});
#endif
    for (const Case& c : cases) {
        platform::ChildCommand command{c.program, c.args, c.edits, {}};
        auto result = platform::run_child(command);
        ASSERT_FALSE(result.ok()) << c.message;
        EXPECT_EQ(result.error().kind(), platform::ErrorKind::InvalidInput) << c.message;
        EXPECT_EQ(result.error().text(), c.message);
    }
}

#ifdef _WIN32
// While one thread sets up a child, another may hold inheritable pipe ends of its own; only
// the handles named in the child's explicit list may reach it.
TEST(RunChildTest, AnInheritableHandleOfTheParentDoesNotReachTheChild) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(::CreatePipe(&read_end, &write_end, &inheritable, 0));
    // An inherited handle keeps its numeric value in the child, so the probe can be told which
    // values to look for.
    const std::string values = std::to_string(reinterpret_cast<std::uintptr_t>(read_end)) + "," +
                               std::to_string(reinterpret_cast<std::uintptr_t>(write_end));
    const auto output = selftest::run_program(probe(), {"--probe-handles=" + values});
    ::CloseHandle(read_end);
    ::CloseHandle(write_end);
    // An open stdin shows that the child's own pipe still arrives, so the empty list does not come
    // from inheriting nothing at all.
    EXPECT_EQ(dump_of(output), nlohmann::json::parse(R"({"open":[],"stdin_open":true})"));
}
#else
TEST(RunChildTest, ConcurrentStartsLeakNoPipeIntoEachOtherOrTheParent) {
    const auto before = selftest::open_handle_count();
    // Whatever this process inherited without close-on-exec reaches every child; a child
    // started alone shows that baseline.
    const auto alone = dump_of(selftest::run_program(probe(), {}))["open_descriptors"];
    std::vector<std::thread> threads;
    // One list per thread, sized before any thread starts, so the threads need no lock.
    std::vector<std::vector<nlohmann::json> > counts(4);
    for (std::size_t t = 0; t < counts.size(); ++t) {
        // The index is copied because the loop goes on changing it; counts outlives the threads,
        // which are joined below.
        threads.emplace_back([t, &counts] {
            for (int i = 0; i < 10; ++i) {
                platform::ChildCommand command{probe(), {}, {}, "x"};
                auto result = platform::run_child(command);
                // A failed start adds nothing here and shows up after the join as a list shorter
                // than 10.
                if (result.ok())
                    counts[t].push_back(dump_of(result.value())["open_descriptors"]);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& per_thread : counts) {
        ASSERT_EQ(per_thread.size(), 10u);
        for (const auto& count : per_thread)
            EXPECT_EQ(count, alone);
    }
    // Equal counts after 41 children show that the parent closed its own pipe ends.
    EXPECT_EQ(selftest::open_handle_count(), before);
}
#endif

}  // namespace
