/*
 * Builds one run's Markdown section within a byte budget and appends it to the step's summary
 * file. append_summary reads the file to learn how much room is left, and passes that room, capped
 * by the section limit, to summary_section. There each failure adds a table row and a details
 * block together, so a failure listed in the table also has its full text below.
 */
#include "runner/github_actions/job_summary.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/files/filesystem.hpp"
#include "runner/github_actions/failure_text.hpp"
#include "runner/github_actions/markdown.hpp"
#include "runner/report/text_forms.hpp"

namespace runner::github_actions {
namespace {

// Bytes of a failure's first line the table shows.
constexpr std::size_t FIRST_LINE_BYTES = 200;
// Room kept for the closing line that counts the failures left out.
constexpr std::size_t CLOSING_LINE_ROOM = 128;

std::string head(const SummaryContent& content, const RunTally& tally) {
    std::string text = fmt::format("### {}: {}\n\n", inline_text(content.title),
                                   tally.failed == 0 ? "ok" : "FAILED");
    text +=
        fmt::format("{} passed; {} failed; {} ignored; {} measured; {} filtered out", tally.passed,
                    tally.failed, tally.ignored, tally.measured, tally.filtered_out);
    if (tally.exec_time)
        text += fmt::format("; finished in {}", run_time_form(*tally.exec_time));
    text += "\n\n";
    return text;
}

// The line is cut before it is escaped, so the backslashes cannot be split from their characters
// but may make the cell longer than the limit.
std::string table_row(const SummaryFailure& failure) {
    return fmt::format("| {} | {} |\n", inline_text(failure.name),
                       inline_text(first_line(failure.message, FIRST_LINE_BYTES)));
}

// The whole message in a collapsed block. Inside <pre> Markdown is not read, and with its
// '<' written as an entity the text cannot end the block early.
std::string details_block(const SummaryFailure& failure) {
    return fmt::format("<details><summary>{}</summary>\n\n<pre>\n{}\n</pre>\n\n</details>\n\n",
                       html_text(failure.name), html_text(failure.message));
}

}  // namespace

std::string summary_section(const SummaryContent& content, const RunTally& tally,
                            std::size_t budget) {
    std::string section = head(content, tally);
    if (section.size() > budget)
        return {};
    // Failures the reporter counted without keeping are included, so the closing line covers them
    // too.
    const std::size_t total_failures = content.failures.size() + content.failures_not_kept;
    if (total_failures == 0)
        return section;
    const std::string table_head = "| failed test | failure |\n| --- | --- |\n";
    std::string rows;
    std::string blocks;
    std::size_t shown = 0;
    for (const SummaryFailure& failure : content.failures) {
        std::string row = table_row(failure);
        std::string block = details_block(failure);
        // Sizes are taken after escaping, so they are the bytes really written. The 1 is the
        // newline between the table and the blocks, and the closing line's room is held back even
        // if that line proves unnecessary.
        const std::size_t needed = section.size() + table_head.size() + rows.size() + row.size() +
                                   1 + blocks.size() + block.size() + CLOSING_LINE_ROOM;
        // Stops at the first failure that does not fit, even if a later one would, so those shown
        // are the first ones in order.
        if (needed > budget)
            break;
        rows += row;
        blocks += block;
        ++shown;
    }
    if (shown > 0)
        section += table_head + rows + "\n" + blocks;
    if (shown < total_failures) {
        const std::string closing = fmt::format(
            "{} more failed {} not shown here; the job's log has every failure.\n\n",
            total_failures - shown, total_failures - shown == 1 ? "test is" : "tests are");
        // When no failure fitted, the loop reserved nothing, so the closing line must still be
        // checked against the budget.
        if (section.size() + closing.size() <= budget)
            section += closing;
    }
    return section;
}

platform::IoResult<bool> append_summary(const std::string& path, const SummaryContent& content,
                                        const RunTally& tally) {
    std::string existing;
    auto read = platform::read_regular_file(path, STEP_SUMMARY_LIMIT);
    if (read.ok()) {
        existing = std::move(read).value();
    } else if (read.error().kind() == platform::ErrorKind::FileTooLarge) {
        // A file already over the limit is reported as having no room, not as an error.
        return false;
    } else if (read.error().kind() != platform::ErrorKind::NotFound) {
        return read.error();
    }
    // A section starts on a line of its own, whatever the file ended with.
    const std::string separator = !existing.empty() && !existing.ends_with('\n') ? "\n" : "";
    const std::size_t room = STEP_SUMMARY_LIMIT - existing.size();
    // Also keeps the unsigned subtraction below from wrapping around.
    if (room <= separator.size())
        return false;
    // With 1,000,000 bytes and no final newline in the file, 48,576 bytes are left and the section
    // may take 48,575.
    const std::string section =
        summary_section(content, tally, std::min(SECTION_LIMIT, room - separator.size()));
    if (section.empty())
        return false;
    PLATFORM_TRY(platform::append_file(path, separator + section));
    return true;
}

}  // namespace runner::github_actions
