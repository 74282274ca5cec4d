/*
 * Wraps another reporter so that a run on GitHub Actions also produces annotations and a job
 * summary section. Listing and start calls go straight to the inner reporter. When a test
 * finishes, the inner reporter is called first, then the annotation goes to the command sink, and
 * a failure's message is kept in memory. The end of the run turns what was kept into one appended
 * section, so the summary relies on test_finished having run for the failures before end_run.
 */
#include "runner/github_actions/actions_reporter.hpp"

#include <fmt/format.h>

#include <utility>

#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/stdio/stdio.hpp"
#include "runner/github_actions/annotations.hpp"
#include "runner/github_actions/failure_text.hpp"
#include "runner/github_actions/job_summary.hpp"
#include "runner/protocol/warnings_file.hpp"

namespace runner::github_actions {
namespace {

class StderrSink final : public ByteSink {
  public:
    // Bytes go straight to standard error with no buffer in this class, which is why flush has
    // nothing to do and succeeds.
    IoResult<void> write(std::string_view bytes) override { return platform::write_stderr(bytes); }
    IoResult<void> flush() override { return {}; }
};

class ActionsReporter final : public Reporter {
  public:
    ActionsReporter(std::unique_ptr<Reporter> inner, ActionsRun run,
                    std::unique_ptr<ByteSink> commands)
        : inner_(std::move(inner)), run_(std::move(run)), commands_(std::move(commands)) {}

    IoResult<void> begin_listing() override { return inner_->begin_listing(); }
    IoResult<void> list_entry(const TestDescriptor& test, std::string_view word) override {
        return inner_->list_entry(test, word);
    }
    IoResult<void> end_listing(const ListingCounts& counts) override {
        return inner_->end_listing(counts);
    }
    IoResult<void> begin_run(std::size_t count, std::optional<std::uint64_t> seed) override {
        return inner_->begin_run(count, seed);
    }
    IoResult<void> test_started(const TestDescriptor& test) override {
        return inner_->test_started(test);
    }
    IoResult<void> test_running_long(const TestDescriptor& test) override {
        return inner_->test_running_long(test);
    }

    IoResult<void> test_finished(const FinishedTest& test, const RunTally& tally) override {
        // An error from the inner reporter returns here, before an annotation is written or a
        // failure is kept.
        PLATFORM_TRY(inner_->test_finished(test, tally));
        std::optional<Annotation> annotation =
            annotation_for(test, run_.time_options, run_.environment.workspace);
        if (!annotation)
            return {};
        // The command must be built before the message is moved into the summary below, because
        // both use the same string.
        PLATFORM_TRY(commands_->write(annotation_command(*annotation)));
        PLATFORM_TRY(commands_->flush());
        // A slow test that passed also has an annotation, but only failures go into the summary.
        if (is_failure(test.outcome))
            keep_for_summary(test.descriptor.name, std::move(annotation->message));
        return {};
    }

    IoResult<bool> end_run(const RunTally& tally) override {
        PLATFORM_TRY_ASSIGN(const bool passed, inner_->end_run(tally));
        // The append reports its own problems as warnings and returns nothing, so the verdict
        // stays the inner reporter's.
        if (run_.environment.step_summary)
            append_to_summary(*run_.environment.step_summary, tally);
        return passed;
    }

  private:
    // Failures beyond what one section can show are only counted.
    void keep_for_summary(std::string_view name, std::string message) {
        // The check comes before the addition, so the last failure kept may carry the total past
        // the limit: at 131,071 bytes one more is still taken, and the next is only counted.
        if (kept_bytes_ >= SECTION_LIMIT) {
            ++summary_.failures_not_kept;
            return;
        }
        kept_bytes_ += name.size() + message.size();
        summary_.failures.push_back({std::string(name), std::move(message)});
    }

    void append_to_summary(const std::string& path, const RunTally& tally) {
        summary_.title = run_.summary_title;
        // Three results are told apart: an error, false for no room, and true, which needs no
        // message.
        const auto appended = append_summary(path, summary_, tally);
        if (!appended.ok()) {
            write_warning(fmt::format("warning: cannot append to the job summary {}: {}\n",
                                      failure::debug_text(path),
                                      failure::display_io_error(appended.error())));
        } else if (!appended.value()) {
            write_warning(fmt::format(
                "warning: the job summary {} has no room left for this run (it takes at most "
                "{} bytes per step)\n",
                failure::debug_text(path), STEP_SUMMARY_LIMIT));
        }
    }

    std::unique_ptr<Reporter> inner_;
    ActionsRun run_;
    std::unique_ptr<ByteSink> commands_;
    SummaryContent summary_;
    // Name and message bytes of the failures kept so far, counted before the summary escapes them
    // for Markdown and HTML.
    std::size_t kept_bytes_ = 0;
};

}  // namespace

std::string summary_title(const RunSettings& settings) {
    std::string title = "tests";
    // The title stays "tests" when the program's path cannot be read.
    if (auto exe = platform::current_exe_path(); exe.ok()) {
        title = platform::file_name(exe.value());
        const std::string_view suffix = platform::exe_suffix();
        if (!suffix.empty() && title.ends_with(suffix))
            title.resize(title.size() - suffix.size());
    }
    // The index counts from zero, so index 0 of a total of 4 reads "(shard 1 of 4)".
    if (settings.shard)
        title += fmt::format(" (shard {} of {})", settings.shard->index + 1, settings.shard->total);
    return title;
}

std::unique_ptr<Reporter> make_actions_reporter(std::unique_ptr<Reporter> inner, ActionsRun run,
                                                std::unique_ptr<ByteSink> commands) {
    return std::make_unique<ActionsReporter>(std::move(inner), std::move(run), std::move(commands));
}

std::unique_ptr<ByteSink> make_stderr_sink() {
    return std::make_unique<StderrSink>();
}

}  // namespace runner::github_actions
