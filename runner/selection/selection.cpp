#include "runner/selection/selection.hpp"

#include <algorithm>
#include <memory>

#include "runner/report/log_file.hpp"
#include "runner/selection/shuffle.hpp"

namespace runner {

namespace {

bool name_matches(std::string_view name, std::string_view pattern, bool exact) {
    return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

bool matches_any(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return name_matches(name, pattern, exact);
    });
}

bool keep(const RunSettings& settings, const TestDescriptor& test) {
    if (!settings.filters.empty() && !matches_any(test.name, settings.filters, settings.exact)) {
        return false;
    }
    if (!settings.skip.empty() && matches_any(test.name, settings.skip, settings.exact)) {
        return false;
    }
    if (settings.exclude_should_panic && test.should_panic.mode != ExpectedFailure::Mode::No) {
        return false;
    }
    return settings.ignored_mode != IgnoredMode::Only || test.ignore;
}

bool is_benchmark(const TestDescriptor& test) {
    return test.bench != nullptr;
}

// The entry as the run sees it: --ignored and --include-ignored run ignored entries too.
TestDescriptor as_selected(const RunSettings& settings, TestDescriptor test) {
    if (settings.ignored_mode != IgnoredMode::Normal)
        test.ignore = false;
    return test;
}

}  // namespace

std::vector<TestDescriptor> select_tests(const RunSettings& settings,
                                         const std::vector<TestDescriptor>& entries) {
    std::vector<TestDescriptor> selected;
    for (const TestDescriptor& test : entries) {
        if (!keep(settings, test))
            continue;
        selected.push_back(as_selected(settings, test));
    }
    return selected;
}

IoResult<RunPlanResult> plan_run(const RunSettings& settings,
                                 const std::vector<TestDescriptor>& entries,
                                 const EventHandler& handler) {
    // The entries of this run: those passing the filters, and of them this shard's part,
    // taken round-robin by position so that every shard of a split run agrees on it.
    std::vector<const TestDescriptor*> chosen;
    std::size_t position = 0;
    for (const TestDescriptor& test : entries) {
        if (!keep(settings, test))
            continue;
        const std::size_t n = position++;
        if (settings.shard && n % settings.shard->total != settings.shard->index)
            continue;
        chosen.push_back(&test);
    }
    // The plan is the run's only copy of the selected entries: counted first, so that each
    // list is allocated once at its final size.
    std::size_t test_count = 0;
    std::size_t benchmark_count = 0;
    for (const TestDescriptor* test : chosen)
        ++(settings.run_benchmarks && is_benchmark(*test) ? benchmark_count : test_count);
    RunPlanResult plan;
    plan.tests.reserve(test_count);
    plan.benchmarks.reserve(benchmark_count);
    TestId id = 0;
    for (const TestDescriptor* test : chosen) {
        // Without --bench a benchmark runs its body once, as an ordinary test.
        RunEntry entry{id++, as_selected(settings, *test),
                       settings.run_benchmarks && is_benchmark(*test)};
        (entry.as_benchmark ? plan.benchmarks : plan.tests).push_back(std::move(entry));
    }
    const std::size_t selected_count = id;

    PLATFORM_TRY(handler(EventFilteredOut{entries.size() - selected_count}));
    std::optional<std::uint64_t> seed = settings.shuffle_seed;
    if (!seed && settings.shuffle)
        seed = clock_seed();
    PLATFORM_TRY(handler(EventRunPlan{selected_count, seed}));

    if (seed)
        shuffle_tests(plan.tests, *seed);
    return plan;
}

IoResult<void> list_tests(const RunSettings& settings, const std::vector<TestDescriptor>& entries,
                          Reporter& reporter) {
    std::unique_ptr<LogFile> log;
    if (settings.logfile) {
        PLATFORM_TRY_ASSIGN(log, LogFile::create(*settings.logfile));
    }

    PLATFORM_TRY(reporter.begin_listing());
    ListingCounts counts;
    for (const TestDescriptor& test : select_tests(settings, entries)) {
        const std::string_view word = is_benchmark(test) ? "benchmark" : "test";
        ++(is_benchmark(test) ? counts.benchmarks : counts.tests);
        if (test.ignore)
            ++counts.ignored;
        PLATFORM_TRY(reporter.list_entry(test, word));
        if (log)
            PLATFORM_TRY(log->write(std::string(word) + " " + std::string(test.name) + "\n"));
    }
    return reporter.end_listing(counts);
}

}  // namespace runner
