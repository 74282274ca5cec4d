// The suite run the way a test driver (Bazel) runs it: no arguments, the protocol's
// variables in the environment, its files in a directory of the driver's. Each case is an
// environment against the whole outcome: the report, the exit status, standard error and
// every file the run left for the driver.

#include <gtest/gtest.h>

#include "selftest/suite/utf8_path.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "platform/files/filesystem.hpp"
#include "platform/os.hpp"
#include "selftest/suite/suite_run.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/programs.hpp"
#include "selftest/support/scratch_dir.hpp"
#include "text/utf8.hpp"

namespace {

namespace fs = std::filesystem;

// The driver's side of a run: a directory holding the files it names, the scratch
// directory it gives as TEST_TMPDIR and the directory for undeclared outputs.
class DriverDir {
  public:
    DriverDir() {
        fs::create_directory(selftest::to_path(dir_.file("tmp")));
        fs::create_directory(selftest::to_path(dir_.file("outputs")));
    }

    // `{dir}` in a value stands for the directory.
    std::vector<platform::EnvEdit> edits(const std::vector<platform::EnvEdit>& with) const {
        std::vector<platform::EnvEdit> edits;
        for (platform::EnvEdit edit : with) {
            if (edit.value) {
                const std::size_t at = edit.value->find("{dir}");
                if (at != std::string::npos)
                    edit.value->replace(at, 5, dir_.path());
                std::replace(edit.value->begin(), edit.value->end(), '/',
                             platform::path_separator());
            }
            edits.push_back(std::move(edit));
        }
        return edits;
    }

    // Every file and directory left, with the files' contents.
    std::string describe() const {
        std::map<std::string, std::string> entries;
        const fs::path root = selftest::to_path(dir_.path());
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            std::string name = selftest::from_path(entry.path().lexically_relative(root));
            std::replace(name.begin(), name.end(), '\\', '/');
            if (entry.is_directory()) {
                entries[name + "/"] = "";
                continue;
            }
            auto content = platform::read_file(selftest::from_path(entry.path()));
            entries[name] = content.ok() ? normalise_file(name, content.value()) : "(unreadable)";
        }
        std::string text = "--- files the run left\n";
        for (const auto& [name, content] : entries) {
            text += name;
            text +=
                content.empty() ? "\n" : ":\n" + content + (content.ends_with('\n') ? "" : "\n");
        }
        return text;
    }

    // `text` with the directory's path, as written or in debug form, shown as `{dir}`.
    std::string anonymise(std::string text) const {
        std::string debug_form;
        for (char c : dir_.path())
            debug_form += c == '\\' ? std::string("\\\\") : std::string(1, c);
        for (const std::string& path : {debug_form, dir_.path()}) {
            for (std::size_t at = text.find(path); at != std::string::npos;
                 at = text.find(path, at))
                text.replace(at, path.size(), "{dir}");
        }
        // The system's words for an error differ between platforms; that there was one does not.
        text = std::regex_replace(text, std::regex(R"(: [^:\n]*\(os error \d+\))"), ": OS ERROR");
        // The rest of such a path with '/' for the platform's separator, as written.
        if (platform::path_separator() == '\\')
            text = std::regex_replace(text, std::regex(R"(\\\\?(no-such-dir|test\.))"), "/$1");
        return text;
    }

  private:
    static std::string normalise_file(const std::string& name, const std::string& content) {
        std::string text = text::decode_utf8_lossy(content);
        if (name.ends_with(".xml")) {
            // A time must carry a decimal point, or the driver reads it as milliseconds.
            text = std::regex_replace(text, std::regex(R"(time="\d+\.\d+")"), "time=\"SECONDS\"");
            text = std::regex_replace(text, std::regex(R"(thread '([^']*)' \(\d+\))"),
                                      "thread '$1' (ID)");
            text = std::regex_replace(text, std::regex(R"(tests\\primer_first_install\.cpp)"),
                                      "tests/primer_first_install.cpp");
        }
        return selftest::comparable_positions(text);
    }

    selftest::ScratchDir dir_;
};

struct ProtocolCase {
    const char* name;
    std::vector<platform::EnvEdit> env;
    std::vector<std::string> args = {};
};

// What every case runs with: the driver's files, one test at a time (so that the order of
// the JUnit file is fixed) and a system temporary directory that does not exist, so that
// the homes can only be made in TEST_TMPDIR.
std::vector<platform::EnvEdit> driver_env(std::vector<platform::EnvEdit> env) {
    std::vector<platform::EnvEdit> all = {
        {"TEST_THREADS", "1"},
        {"TMPDIR", "{dir}/no-such-dir"},
        {"TMP", "{dir}/no-such-dir"},
        {"TEMP", "{dir}/no-such-dir"},
        {"TEST_TMPDIR", "{dir}/tmp"},
        {"XML_OUTPUT_FILE", "{dir}/test.xml"},
        {"TEST_PREMATURE_EXIT_FILE", "{dir}/test.exited_prematurely"},
        {"TEST_WARNINGS_OUTPUT_FILE", "{dir}/test.warnings"},
        {"TEST_UNDECLARED_OUTPUTS_DIR", "{dir}/outputs"},
    };
    all.insert(all.end(), env.begin(), env.end());
    return all;
}

std::vector<platform::EnvEdit> sharded(const char* index, const char* total,
                                       std::vector<platform::EnvEdit> more = {}) {
    std::vector<platform::EnvEdit> env = {{"TEST_SHARD_INDEX", index},
                                          {"TEST_TOTAL_SHARDS", total},
                                          {"TEST_SHARD_STATUS_FILE", "{dir}/test.shard"}};
    env.insert(env.end(), more.begin(), more.end());
    return driver_env(env);
}

const ProtocolCase PROTOCOL_CASES[] = {
    {"shard-0-of-3", sharded("0", "3")},
    {"shard-1-of-3", sharded("1", "3")},
    {"shard-2-of-3", sharded("2", "3")},
    {"empty-shard", sharded("8", "9")},
    {"one-shard", sharded("0", "1")},
    {"filter-then-shard", sharded("1", "2", {{"TESTBRIDGE_TEST_ONLY", "sentinel"}})},
    {"driver-filter", driver_env({{"TESTBRIDGE_TEST_ONLY", "subagent"}})},
    {"command-line-filter-wins", driver_env({{"TESTBRIDGE_TEST_ONLY", "subagent"}}), {"perch"}},
    {"filter-matches-nothing", driver_env({{"TESTBRIDGE_TEST_ONLY", "no_such_test"}})},
    {"logfile-warning",
     driver_env({{"TESTBRIDGE_TEST_ONLY", "subagent"}}),
     {"--logfile", "{dir}/log.txt"}},
    {"failing-test-keeps-artefacts", driver_env({{"ZORBEL_STANDIN_FAULT", "echo-emits"}})},
    {"outputs-dir-made-when-missing",
     driver_env({{"ZORBEL_STANDIN_FAULT", "echo-emits"},
                 {"TEST_UNDECLARED_OUTPUTS_DIR", "{dir}/outputs/made"}})},
    {"failing-tests-in-a-shard", sharded("1", "3", {{"ZORBEL_STANDIN_FAULT", "exit-1"}})},
    {"driver-fail-fast",
     driver_env({{"ZORBEL_STANDIN_FAULT", "exit-1"}, {"TESTBRIDGE_TEST_RUNNER_FAIL_FAST", "1"}})},
    {"fail-fast-only-when-1", driver_env({{"TESTBRIDGE_TEST_ONLY", "subagent"},
                                          {"ZORBEL_STANDIN_FAULT", "subagent-emits"},
                                          {"TESTBRIDGE_TEST_RUNNER_FAIL_FAST", "0"}})},
    {"index-out-of-range", sharded("3", "3")},
    {"index-without-total", driver_env({{"TEST_SHARD_INDEX", "0"}})},
    {"total-without-index", driver_env({{"TEST_TOTAL_SHARDS", "2"}})},
    {"total-not-a-number", sharded("0", "three")},
    {"total-zero", sharded("0", "0")},
    {"index-negative", sharded("-1", "3")},
    {"status-file-unwritable",
     sharded("0", "3", {{"TEST_SHARD_STATUS_FILE", "{dir}/no-such-dir/test.shard"}})},
    {"premature-exit-file-unwritable",
     driver_env({{"TEST_PREMATURE_EXIT_FILE", "{dir}/no-such-dir/test.exited_prematurely"}})},
};

class SuiteUnderTestDriver : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(SuiteUnderTestDriver, LeavesWhatTheDriverReads) {
    const ProtocolCase& the_case = GetParam();
    const DriverDir driver;
    std::vector<std::string> args;
    for (const std::string& arg : the_case.args)
        args.push_back(driver.edits({{"", arg}}).front().value.value());
    const auto run = selftest::run_suite(args, driver.edits(the_case.env));
    EXPECT_EQ(run.leftovers, std::vector<std::string>{});
    selftest::expect_golden(std::string("test_protocol/") + the_case.name + ".txt",
                            driver.anonymise(selftest::describe_run(run) + driver.describe()));
}

INSTANTIATE_TEST_SUITE_P(Environments, SuiteUnderTestDriver, ::testing::ValuesIn(PROTOCOL_CASES),
                         [](const auto& param_info) {
                             std::string name(param_info.param.name);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

std::vector<std::string> tests_run(const std::string& report) {
    static const std::regex result_line(R"(^test (\S+) \.\.\. ok\r?$)");
    std::vector<std::string> names;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, result_line))
            names.push_back(match[1]);
    }
    return names;
}

// The report's header line ("running N tests"), which names the seed of a shuffled run.
std::string run_header(const std::string& report) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("running "))
            return line;
    }
    return {};
}

// Whatever the number of shards and the shuffle seed, the shards together run every test
// exactly once, a shard's tests are the same set under any seed, and the seed orders them.
// The seed is read only with the unlock (`-X experimental` and ALLOW_UNSTABLE_OPTIONS):
// without it the shards run unshuffled and prove nothing about the shuffle.
TEST(ShardsOfOneRun, RunEveryTestExactlyOnceWhateverTheSeed) {
    const std::vector<std::string> listed = selftest::listed_tests();
    const std::multiset<std::string> all(listed.begin(), listed.end());
    ASSERT_GT(all.size(), 2u);
    const std::vector<std::string> unlock = {"-X", "experimental"};
    for (const std::size_t total : {std::size_t{2}, std::size_t{3}, all.size()}) {
        std::map<std::size_t, std::vector<std::string>> seed_0_orders;
        bool any_order_changed = false;
        for (const char* seed : {"0", "42"}) {
            std::multiset<std::string> ran;
            for (std::size_t index = 0; index < total; ++index) {
                const auto shard =
                    selftest::run_suite(unlock, {{"ALLOW_UNSTABLE_OPTIONS", "1"},
                                                 {"TEST_THREADS", "1"},
                                                 {"TEST_TOTAL_SHARDS", std::to_string(total)},
                                                 {"TEST_SHARD_INDEX", std::to_string(index)},
                                                 {"TEST_SHUFFLE_SEED", seed}});
                const std::string& report = shard.output.stdout_bytes;
                const std::string where =
                    "shard " + std::to_string(index) + " of " + std::to_string(total);
                EXPECT_EQ(shard.output.status.code, 0u) << where << "\n" << report;
                EXPECT_TRUE(
                    run_header(report).ends_with(std::string("(shuffle seed: ") + seed + ")"))
                    << where << ": " << run_header(report);
                const auto names = tests_run(report);
                ran.insert(names.begin(), names.end());
                const auto [seed_0_order, first] = seed_0_orders.try_emplace(index, names);
                if (!first) {
                    EXPECT_EQ(std::multiset<std::string>(seed_0_order->second.begin(),
                                                         seed_0_order->second.end()),
                              std::multiset<std::string>(names.begin(), names.end()))
                        << where << " ran other tests under seed " << seed;
                    any_order_changed = any_order_changed || seed_0_order->second != names;
                }
            }
            EXPECT_EQ(ran, all) << total << " shards, seed " << seed;
        }
        // One test a shard has no order to change.
        if (total < all.size()) {
            EXPECT_TRUE(any_order_changed) << "no shard of " << total << " ran in another order";
        }
    }
}

// Killed outright, the suite leaves the premature-exit file for the driver to find. The
// hanging tool it leaves comes back to this process, which ends it with the run.
TEST(SuiteKilledOutright, LeavesThePrematureExitFile) {
    if (platform::is_windows())
        GTEST_SKIP() << "the orphaned tool would outlive the test under Wine";
    platform::adopt_orphans();
    const DriverDir driver;
    platform::ChildCommand command{
        selftest::built_program("primer_first_install"),
        {},
        driver.edits({{"TEST_PREMATURE_EXIT_FILE", "{dir}/test.exited_prematurely"},
                      {"TEST_TMPDIR", "{dir}/tmp"},
                      {"ZORBEL_STANDIN_FAULT", "hang"},
                      {"PRIMER_TOOL_TIMEOUT", "0"},
                      {"TEST_THREADS", "1"},
                      {"TESTBRIDGE_TEST_ONLY", "sentinel_present_no_emit"}}),
        {},
        {.time = std::chrono::milliseconds(3000)}};
    auto run = platform::run_child(command);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run.value().ending, platform::ChildEnding::TimeLimit);
    const std::string described = driver.describe();
    EXPECT_NE(described.find("\ntest.exited_prematurely\n"), std::string::npos) << described;
}

}  // namespace
