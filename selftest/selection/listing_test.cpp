/*
 * Checks runner::list_tests inside the test process: settings and a table of descriptors go in,
 * and a RecordingReporter notes the calls that come out. The calls for a set of filters and modes
 * are joined into one transcript and compared with a golden file. The other tests follow the log
 * file and the errors. There the reporter can be told to fail at a chosen call, and its record and
 * the log together show how far the listing got.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "platform/files/filesystem.hpp"
#include "runner/selection/selection.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/scratch_dir.hpp"
#include "suite_names.hpp"

namespace {

using selftest::ScratchDir;

using runner::IoResult;
using runner::RunSettings;

// Writes one line per Reporter call; can be told to fail a given listing call.
class RecordingReporter final : public runner::Reporter {
  public:
    // Every call adds exactly one line feed, so counting line feeds counts calls; the write error
    // test below relies on this.
    std::string calls;
    std::optional<std::size_t> fail_at_call;  // 0-based index of the call that fails
    // The write error test compares the returned error with this field, not with a fixed number.
    platform::IoError failure = platform::IoError::from_os(32);

    IoResult<void> begin_listing() override { return record("begin_listing"); }
    IoResult<void> list_entry(const runner::TestDescriptor& test,
                              std::string_view entry_word) override {
        return record(
            fmt::format("list_entry {} {}{}", entry_word, test.name, test.ignore ? " ignore" : ""));
    }
    IoResult<void> end_listing(const runner::ListingCounts& counts) override {
        return record(fmt::format("end_listing tests={} benchmarks={} ignored={}", counts.tests,
                                  counts.benchmarks, counts.ignored));
    }

    // The run callbacks are recorded too, so one made during a listing would leave a line in the
    // transcript and break the golden comparison.
    IoResult<void> begin_run(std::size_t, std::optional<std::uint64_t>) override {
        return record("begin_run");
    }
    IoResult<void> test_started(const runner::TestDescriptor&) override {
        return record("test_started");
    }
    IoResult<void> test_running_long(const runner::TestDescriptor&) override {
        return record("test_running_long");
    }
    IoResult<void> test_finished(const runner::FinishedTest&, const runner::RunTally&) override {
        return record("test_finished");
    }
    // The result type is bool here, so this call cannot go through record(): it is noted, but it
    // neither counts towards fail_at_call nor fails.
    IoResult<bool> end_run(const runner::RunTally&) override {
        calls += "end_run\n";
        return true;
    }

  private:
    IoResult<void> record(const std::string& call) {
        // The call is noted before the failure is decided, so the failing call is part of the
        // record.
        calls += call + "\n";
        // The value counts down by one per call. Starting from 2, the first two calls see 2 and 1
        // and pass, and the third sees 0 and fails. The unsigned counter then wraps to its largest
        // value, so later calls would succeed and be seen in the record if the listing went on
        // after the error.
        if (fail_at_call && (*fail_at_call)-- == 0)
            return failure;
        return {};
    }
};

// The text in what heads the golden section and also names the case when list_tests fails.
struct ListingCase {
    const char* what;
    bool mixed_table;
    std::function<void(RunSettings&)> configure;
};

TEST(ListTests, DrivesTheReporterThroughEachListing) {
    const ListingCase cases[] = {
        {"all suite tests", false, [](RunSettings&) {}},
        {"filter sentinel", false, [](RunSettings& s) { s.filters = {"sentinel"}; }},
        {"exact filter matching nothing", false,
         [](RunSettings& s) {
             s.filters = {"sentinel"};
             s.exact = true;
         }},
        {"skip with a filter", false,
         [](RunSettings& s) {
             // The name that contains "perch" matches both the filter and the skip pattern, and
             // the skip wins.
             s.filters = {"subagent", "perch"};
             s.skip = {"perch"};
         }},
        {"mixed table, normal", true, [](RunSettings&) {}},
        {"mixed table, only ignored", true,
         [](RunSettings& s) { s.ignored_mode = runner::IgnoredMode::Only; }},
        {"mixed table, include ignored", true,
         [](RunSettings& s) { s.ignored_mode = runner::IgnoredMode::Include; }},
        {"mixed table, benchmarks and a seed change nothing", true,
         [](RunSettings& s) {
             // These settings shape a run, where a seed shuffles the tests; a listing has to stay
             // complete and in table order.
             s.run_benchmarks = true;
             s.run_tests = false;
             s.shuffle_seed = 42;
         }},
    };
    std::string transcript;
    for (const auto& c : cases) {
        // Settings and reporter are new for each case, so no filter or recorded call carries over
        // to the next.
        RunSettings settings;
        c.configure(settings);
        RecordingReporter reporter;
        const auto table =
            c.mixed_table ? selection_test::mixed_table() : selection_test::suite_table();
        EXPECT_TRUE(runner::list_tests(settings, table, reporter).ok()) << c.what;
        transcript += fmt::format("== {}\n{}", c.what, reporter.calls);
    }
    selftest::expect_golden("selection/listing_calls.txt", transcript);
}

TEST(ListTests, WritesTheEntriesToTheLogFileReplacingOldContent) {
    ScratchDir dir;
    const std::string log_path = dir.file("list.log");
    ASSERT_TRUE(platform::write_file(log_path, "old content that must disappear\n").ok());
    RunSettings settings;
    settings.logfile = log_path;
    // No name in the mixed table contains either word, so nothing is selected. The old content
    // must still go, which shows that the file is emptied even when there is no entry to write.
    settings.filters = {"subagent", "perch"};
    RecordingReporter reporter;
    ASSERT_TRUE(runner::list_tests(settings, selection_test::mixed_table(), reporter).ok());
    auto written = platform::read_file(log_path);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value(), "");

    // Without filters the second listing writes all five entries to the same path. The log gives
    // the kind of each entry but does not mark ignored ones.
    settings.filters = {};
    ASSERT_TRUE(runner::list_tests(settings, selection_test::mixed_table(), reporter).ok());
    written = platform::read_file(log_path);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value(),
              "test plain\ntest ignored_one\ntest panics\ntest panics_with_text\n"
              "benchmark measured\n");
}

TEST(ListTests, ALogFileThatCannotBeCreatedListsNothing) {
    ScratchDir dir;
    RunSettings settings;
    // The name is only joined to the scratch path and no such directory is created, so opening a
    // file below it fails with NotFound.
    settings.logfile = platform::join_path(dir.file("missing-directory"), "list.log");
    RecordingReporter reporter;
    const auto result = runner::list_tests(settings, selection_test::suite_table(), reporter);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), platform::ErrorKind::NotFound);
    // Not even begin_listing may be recorded, so the log file has to be opened before the reporter
    // is first called.
    EXPECT_EQ(reporter.calls, "");
}

TEST(ListTests, TheReportersFirstWriteErrorComesBackUnchanged) {
    ScratchDir dir;
    const std::string log_path = dir.file("list.log");
    // Call 0 is begin_listing and calls 1 to 3 are the first three entries. The suite table has
    // seven entries, so end_listing is not reached in any round.
    for (std::size_t failing_call = 0; failing_call < 4; ++failing_call) {
        SCOPED_TRACE(failing_call);
        RunSettings settings;
        settings.logfile = log_path;
        RecordingReporter reporter;
        reporter.fail_at_call = failing_call;
        const auto result = runner::list_tests(settings, selection_test::suite_table(), reporter);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().shape(), platform::IoError::Shape::Os);
        EXPECT_EQ(result.error().os_code(), reporter.failure.os_code());
        // Nothing is listed after the failing call.
        EXPECT_EQ(static_cast<std::size_t>(
                      std::count(reporter.calls.begin(), reporter.calls.end(), '\n')),
                  failing_call + 1);
        // An entry is logged only after the reporter has accepted it. If call 3 fails, the entries
        // of calls 1 and 2 are in the log, which makes two lines. Zero is handled apart because 0
        // - 1 would wrap in an unsigned type.
        const auto logged = platform::read_file(log_path);
        ASSERT_TRUE(logged.ok());
        EXPECT_EQ(static_cast<std::size_t>(
                      std::count(logged.value().begin(), logged.value().end(), '\n')),
                  failing_call == 0 ? 0 : failing_call - 1);
    }
}

}  // namespace
