#pragma once
// The run's section of the job summary (GITHUB_STEP_SUMMARY): Markdown the run's page shows.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/errors/io_error.hpp"
#include "runner/report/reporters.hpp"

namespace runner::github_actions {

// What the runner takes of a step's summary file at most; it refuses a larger one whole.
inline constexpr std::size_t STEP_SUMMARY_LIMIT = std::size_t{1} << 20;
// What one run's section takes at most, so that the sections of several runs or shards in
// one step fit beside each other.
inline constexpr std::size_t SECTION_LIMIT = std::size_t{128} << 10;

struct SummaryFailure {
    std::string name;
    std::string message;  // as shown: bounded, control characters escaped
};

struct SummaryContent {
    std::string title;  // the program, and its shard when there is one
    std::vector<SummaryFailure> failures;
    std::size_t failures_not_kept = 0;  // failed tests beyond what was kept
};

// The section: the title with the result, the totals, a table of the failed tests with the
// first line of each failure, and each failure whole in a collapsed block. At most `budget`
// bytes: failures that do not fit are counted in a closing line instead; nothing when not
// even the title and the totals fit.
std::string summary_section(const SummaryContent& content, const RunTally& tally,
                            std::size_t budget);

// Appends the section to the summary file, within what the file has room for (at most
// SECTION_LIMIT). True when it was written; false when there was no room.
platform::IoResult<bool> append_summary(const std::string& path, const SummaryContent& content,
                                        const RunTally& tally);

}  // namespace runner::github_actions
