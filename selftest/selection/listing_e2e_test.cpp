// The complete listing bytes of the suite executable, as users see them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/programs.hpp"
#include "selftest/support/scratch_dir.hpp"

namespace {

using selftest::ScratchDir;

// Unlocked or not, the listing must not depend on the caller's environment.
std::vector<platform::EnvEdit> listing_environment(bool unlocked) {
    // The loop names every variable to be overridden without a value. When unlocked,
    // ALLOW_UNSTABLE_OPTIONS is then in the list twice, and the edit that carries a value has to
    // stay behind the one that has none.
    std::vector<platform::EnvEdit> edits;
    for (const char* name : {"ALLOW_UNSTABLE_OPTIONS", "TEST_NOCAPTURE", "TEST_SHUFFLE",
                             "TEST_SHUFFLE_SEED", "TEST_THREADS", "TEST_BACKTRACE"}) {
        edits.push_back({name, std::nullopt});
    }
    if (unlocked)
        edits.push_back({"ALLOW_UNSTABLE_OPTIONS", std::string()});
    return edits;
}

// Each call runs the built program once as a child process and hands back its exit status and both
// output streams as bytes.
platform::ChildOutput suite(const std::vector<std::string>& args, bool unlocked = false) {
    return selftest::run_program(selftest::built_program("primer_first_install"), args,
                                 listing_environment(unlocked));
}

// The unlocked flag is used twice: it selects the environment in suite() and marks the heading of
// the case in the transcript.
struct ListingCase {
    std::vector<std::string> args;
    bool unlocked;
};

TEST(SuiteListing, PrintsEachListingExactly) {
    // The order here is the order of the sections in the golden file, so moving or adding a case
    // changes the expected transcript too.
    const ListingCase cases[] = {
        {{"--list"}, false},
        {{"--list", "sentinel"}, false},
        {{"--list", "--exact", "sentinel"}, false},
        {{"--list", "--exact", "sentinel_present_no_emit"}, false},
        {{"--list", "--skip", "primer"}, false},
        {{"--list", "--skip", "primer", "--exact"}, false},
        {{"--list", "subagent", "perch"}, false},
        {{"--list", "subagent", "perch", "--skip", "perch"}, false},
        {{"--list", "--ignored"}, false},
        {{"--list", "--include-ignored", "--bench", "--shuffle-seed", "3", "-Xexperimental"}, true},
        {{"--list", "--format", "terse"}, false},
        {{"--list", "-q"}, false},
        {{"--list", "--format", "junit"}, false},
        {{"--list", "--format", "junit", "-Xexperimental"}, true},
        {{"--list", "--format", "json", "-Xexperimental"}, true},
        {{"--list", "--format", "json", "-Xexperimental", "--exact", "primer"}, true},
        {{"--list", "--color", "always"}, false},
    };
    std::string transcript;
    for (const auto& c : cases) {
        const auto out = suite(c.args, c.unlocked);
        // A section starts with a heading such as "== --list --format junit -Xexperimental
        // (unlocked)". Nothing is added after the captured bytes, so output that lacks its final
        // line feed runs into the next heading, and the golden file pins that as well.
        transcript +=
            fmt::format("== {}{}\n-- {}\n-- stdout\n{}-- stderr\n{}", fmt::join(c.args, " "),
                        c.unlocked ? " (unlocked)" : "", failure::debug_exit_status(out.status),
                        out.stdout_bytes, out.stderr_bytes);
    }
    selftest::expect_golden("selection/suite_listings.txt", transcript);
}

TEST(SuiteListing, LogfileGetsOneLinePerListedTest) {
    ScratchDir dir;
    const std::string log_path = dir.file("listing.log");
    // The two filters select a union: "emits" is part of the first name, "skips" of the other two.
    // The name sentinel_present_no_emit stays out because it lacks the final s.
    const auto out = suite({"--logfile", log_path, "--list", "emits", "skips"});
    EXPECT_EQ(out.status.code, 0u);
    // The whole stream is compared, so this also pins that no line feed follows the warning.
    EXPECT_EQ(out.stderr_bytes, "warning: `--logfile` is deprecated");
    EXPECT_EQ(out.stdout_bytes,
              "first_install_emits_primer_and_writes_sentinel: test\n"
              "subagent_invocation_skips_primer: test\n"
              "zorbel_echo_commune_guard_skips_emission: test\n"
              "\n"
              "3 tests, 0 benchmarks\n");
    // The log has its own form, with the kind before the name and no summary, so it is checked
    // separately from the standard output.
    const auto logged = platform::read_file(log_path);
    ASSERT_TRUE(logged.ok());
    EXPECT_EQ(logged.value(),
              "test first_install_emits_primer_and_writes_sentinel\n"
              "test subagent_invocation_skips_primer\n"
              "test zorbel_echo_commune_guard_skips_emission\n");
}

TEST(SuiteListing, AnUncreatableLogfileIsAnIoErrorAndListsNothing) {
    ScratchDir dir;
    // A directory cannot be opened as the log file.
    const auto out = suite({"--logfile", dir.path(), "--list"});
    EXPECT_EQ(out.status.code, 101u);
    EXPECT_EQ(out.stdout_bytes, "");
    // The error text follows directly on the warning, which ends without a line feed. Only the
    // start and the end are compared, since the error code and message between them differ from
    // system to system.
    EXPECT_TRUE(out.stderr_bytes.starts_with(
        "warning: `--logfile` is deprecatederror: io error when listing tests: Os { code: "))
        << out.stderr_bytes;
    EXPECT_TRUE(out.stderr_bytes.ends_with("\" }\n")) << out.stderr_bytes;
}

#ifndef _WIN32
// Only POSIX turns a write to a pipe without reader into a signal unless the program
// prevents it.
TEST(SuiteListing, AClosedOutputEndsWithAnErrorLineNotASignal) {
    ScratchDir dir;
    // Descriptor 4 opens the pipe for reading and writing, so that opening descriptor 5 for
    // writing does not wait for a reader. Closing 4 then leaves 5 without any reader, and the
    // program's first write to it fails. The exit status goes to a file; a death by SIGPIPE would
    // appear there as 128 + 13 = 141.
    const std::string script = fmt::format(
        "mkfifo '{0}/pipe' && exec 4<>'{0}/pipe' 5>'{0}/pipe' 4<&- && "
        "'{1}' --list >&5 2>'{0}/stderr'; echo $? >'{0}/status'",
        dir.path(), selftest::built_program("primer_first_install"));
    // The shell returns the status of its last command, the echo, so zero here says nothing about
    // the listing itself. That result is read from the status file below.
    ASSERT_EQ(std::system(script.c_str()), 0);
    const auto status = platform::read_file(dir.file("status"));
    const auto stderr_bytes = platform::read_file(dir.file("stderr"));
    // Both reads have to succeed before value() is used.
    ASSERT_TRUE(status.ok() && stderr_bytes.ok());
    EXPECT_EQ(status.value(), "101\n");
    EXPECT_EQ(stderr_bytes.value(),
              "error: io error when listing tests: Os { code: 32, kind: BrokenPipe, message: "
              "\"Broken pipe\" }\n");
}
#endif

}  // namespace
