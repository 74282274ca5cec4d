// The suite executable against the stand-in tool, in every behaviour the stand-in has:
// exactly the tests that exist for a fault fail, each with its exact message.

#include <gtest/gtest.h>

#include "selftest/suite/utf8_path.hpp"

#include <algorithm>
#include <filesystem>
#include <regex>

#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/os.hpp"
#include "selftest/suite/suite_run.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/programs.hpp"
#include "standin/fault_mode.hpp"
#include "tests/home_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class SuiteAgainstStandIn : public ::testing::TestWithParam<standin::FaultModeName> {};

TEST_P(SuiteAgainstStandIn, ReportsExactlyTheFaultsOfTheMode) {
    const std::string mode(GetParam().name);
    const auto run = selftest::run_suite({}, {{"ZORBEL_STANDIN_FAULT", mode}});
    EXPECT_EQ(run.leftovers, std::vector<std::string>{});
    // The faultless stand-in is where the suite's expected primer and the stand-in's own
    // copy of it meet: a failure here is the two drifting apart.
    if (mode == "none") {
        EXPECT_EQ(run.output.status.code, 0u)
            << "the suite fails against the faultless stand-in: its expectations "
               "(PRIMER_TAG, PRIMER_COMMANDS, PRIMER_WORDING, PRIMER_FORBIDDEN in "
               "tests/primer_first_install.cpp, OVERRIDE_VERSION in tests/home_fixture.hpp) "
               "and the stand-in's text (standin/primer_text.cpp) no longer agree\n"
            << run.output.stdout_bytes;
    }
    selftest::expect_golden("suite/e2e/" + mode + ".txt", selftest::describe_run(run));
}

INSTANTIATE_TEST_SUITE_P(EveryMode, SuiteAgainstStandIn,
                         ::testing::ValuesIn(standin::fault_mode_names()),
                         [](const auto& param_info) {
                             std::string name(param_info.param.name);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A stack asked for below what the runner itself needs is raised to a working size: the
// failing tests report exactly as on the default stack, and the deepest path, a failure
// report with a full backtrace, runs through instead of crashing the process.
TEST(SuiteOnSmallStacks, RequestsTooSmallForTheRunnerStillRunAndReport) {
    for (const char* size : {"0", "1", "16384"}) {
        const auto plain =
            selftest::run_suite({}, {{"ZORBEL_STANDIN_FAULT", "exit-1"}, {"TEST_MIN_STACK", size}});
        EXPECT_EQ(plain.leftovers, std::vector<std::string>{}) << size;
        selftest::expect_golden("suite/e2e/exit-1.txt", selftest::describe_run(plain));

        // In the Windows build a backtrace of the suite ends the process whatever the stack
        // size (a fault of its own, reported separately): there only the plain run counts.
        if (platform::is_windows())
            continue;
        const auto traced = selftest::run_suite({}, {{"ZORBEL_STANDIN_FAULT", "exit-1"},
                                                     {"TEST_MIN_STACK", size},
                                                     {"TEST_BACKTRACE", "full"}});
        EXPECT_EQ(traced.output.status.code, 101u) << size;
        EXPECT_EQ(traced.leftovers, std::vector<std::string>{}) << size;
        EXPECT_NE(traced.output.stdout_bytes.find("stack backtrace:"), std::string::npos)
            << size << "\n"
            << traced.output.stdout_bytes;
    }
}

// A copy of the suite in a directory of its own, so that no tool stands beside it.
class SuiteCopy {
  public:
    explicit SuiteCopy(const std::string& subdir) {
        auto dir = suite::TempHome::create();
        if (!dir.ok())
            throw std::runtime_error("cannot create a directory for the copy");
        root_.emplace(std::move(dir).value());
        const fs::path bin = selftest::to_path(root_->path()) / subdir;
        fs::create_directories(bin);
        exe_ = selftest::from_path(bin / selftest::to_path(platform::file_name(
                                             selftest::built_program("primer_first_install"))));
        fs::copy_file(selftest::to_path(selftest::built_program("primer_first_install")),
                      selftest::to_path(exe_));
    }
    const std::string& root() const { return root_->path(); }
    const std::string& exe() const { return exe_; }

  private:
    std::optional<suite::TempHome> root_;
    std::string exe_;
};

const std::vector<std::string> ONE_TEST = {"--exact", "sentinel_present_no_emit"};

TEST(SuiteLocatesTheTool, UnsetVariableNamesThePublishedPrograms) {
    SuiteCopy copy("bin");
    const auto run = selftest::run_suite(
        ONE_TEST,
        {{"BUILD_EXE_zorbel", std::nullopt}, {"BUILD_EXE_alpha", "/a"}, {"BUILD_EXE_beta", "/b"}},
        copy.exe());
    selftest::expect_golden("suite/e2e/tool-unset-with-others.txt", selftest::describe_run(run));
}

TEST(SuiteLocatesTheTool, UnsetVariableWithoutPublishedPrograms) {
    SuiteCopy copy("bin");
    const auto run =
        selftest::run_suite(ONE_TEST, {{"BUILD_EXE_zorbel", std::nullopt}}, copy.exe());
    selftest::expect_golden("suite/e2e/tool-unset-alone.txt", selftest::describe_run(run));
}

TEST(SuiteLocatesTheTool, ParentOfADepsDirectoryIsSearched) {
    SuiteCopy copy(platform::join_path("bin", "deps"));
    const fs::path tool = selftest::to_path(selftest::built_program("zorbel"));
    fs::copy_file(tool, selftest::to_path(copy.root()) / "bin" / tool.filename());
    const auto run = selftest::run_suite({}, {{"BUILD_EXE_zorbel", std::nullopt}}, copy.exe());
    EXPECT_EQ(run.output.status.code, 0u) << run.output.stdout_bytes;
    EXPECT_EQ(run.leftovers, std::vector<std::string>{});
}

TEST(SuiteLocatesTheTool, APublishedPathWithoutAFileFailsEveryTestWithThatPath) {
    SuiteCopy copy("bin");
    const std::string missing = platform::join_path(copy.root(), "zorbel-missing");
    const auto run = selftest::run_suite({}, {{"BUILD_EXE_zorbel", missing}}, copy.exe());
    EXPECT_EQ(run.output.status.code, 101u);
    const std::string expected =
        "zorbel binary must be built: ToolNotFound { path: " + failure::debug_text(missing) +
        " }\n";
    std::size_t found = 0;
    for (std::size_t at = 0; (at = run.output.stdout_bytes.find(expected, at)) != std::string::npos;
         at += expected.size())
        ++found;
    EXPECT_EQ(found, selftest::listed_tests().size()) << run.output.stdout_bytes;
}

// A failure report with a backtrace names the failing test's own function, and taking the
// backtrace changes nothing else: the run fails with status 101 and leaves nothing behind.
// A build with debug information gives the function a frame of its own with its file and
// line on the next line. One without (Release, MinSizeRel) names frames from the symbol
// table alone, where a function the optimiser inlined (Clang does here) has no frame: the
// test's function is then named as the argument of `run_body`, the frame that ran it. A call
// the compiler inlined may be named without its namespaces (DbgHelp names inlined calls so
// from a PDB). The short form leaves out the runner's frames below the test.
TEST(SuiteBacktraces, NameTheFailingTestsFunction) {
    constexpr bool with_debug_info = PRIMER_DEBUG_INFO != 0;
    const std::vector<std::string> frames_naming_it =
        with_debug_info ? std::vector<std::string>{"::sentinel_present_no_emit\n             at ",
                                                   ": sentinel_present_no_emit\n             at "}
                        : std::vector<std::string>{"::sentinel_present_no_emit\n",
                                                   "::sentinel_present_no_emit>\n"};
    for (const char* mode : {"1", "full"}) {
        SCOPED_TRACE(std::string("TEST_BACKTRACE=") + mode);
        const auto run = selftest::run_suite(
            ONE_TEST, {{"ZORBEL_STANDIN_FAULT", "exit-1"}, {"TEST_BACKTRACE", mode}});
        EXPECT_EQ(run.output.status.code, 101u);
        EXPECT_EQ(run.leftovers, std::vector<std::string>{});
        const std::string& report = run.output.stdout_bytes;
        const auto frames = report.find("stack backtrace:\n");
        ASSERT_NE(frames, std::string::npos) << report;
        EXPECT_TRUE(std::any_of(frames_naming_it.begin(), frames_naming_it.end(),
                                [&](const std::string& frame) {
                                    return report.find(frame, frames) != std::string::npos;
                                }))
            << report;
        if (std::string(mode) == "1") {
            // No function of the runner's own: a frame named runner::NAME, NAME free of
            // spaces but for an anonymous namespace (a suite frame may still begin with a
            // runner type, the return type its template's demangled name shows).
            static const std::regex runner_frame(
                R"(\n +[0-9]+: runner::[^\n ]*((\(anonymous namespace\)|`anonymous namespace')[^\n ]*)?\n)");
            EXPECT_FALSE(std::regex_search(report.substr(frames), runner_frame)) << report;
        }
    }
}

}  // namespace
