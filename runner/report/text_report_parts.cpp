/*
 * Builds the lines that the text reports share and writes the closing parts of a run: the result
 * sections and the result line. The line builders only return or extend strings, while the writing
 * functions send their pieces through write_flushed or write_colored and stop at the first error.
 * A section is gathered in memory first, so its output blocks go out in one write.
 */
#include "runner/report/text_report_parts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "runner/report/console_escape.hpp"
#include "runner/report/text_forms.hpp"
#include "text/utf8.hpp"

namespace runner {
namespace {

// The mode shown after a test's name; ignored tests never show one.
std::string_view test_mode(const TestDescriptor& test) {
    if (test.ignore)
        return {};
    // The first match wins, so a test that should panic and is also compile-only shows "should
    // panic".
    if (test.should_panic.mode != ExpectedFailure::Mode::No)
        return "should panic";
    if (test.expect_compile_failure)
        return "compile fail";
    if (test.compile_only)
        return "compile";
    return {};
}

}  // namespace

bool runs_as_benchmark(const TestDescriptor& test, bool run_benchmarks) {
    return run_benchmarks && test.bench != nullptr;
}

IoResult<void> write_flushed(ReportOutput& out, std::string_view text) {
    // A failed write returns at once, without a flush.
    PLATFORM_TRY(out.write(text));
    return out.flush();
}

std::string run_header(std::size_t test_count, std::optional<std::uint64_t> seed) {
    std::string text =
        fmt::format("\nrunning {} {}", test_count, test_count == 1 ? "test" : "tests");
    if (seed)
        text += fmt::format(" (shuffle seed: {})", *seed);
    text += '\n';
    return text;
}

void append_line_head(std::string& line, const TestDescriptor& test, bool as_benchmark,
                      std::size_t name_width) {
    // Plain appends rather than a format call: this runs once per test.
    line += "test ";
    line += test.name;
    // The size check also guards the subtraction, which is unsigned and would wrap to a huge count
    // for a name longer than the width. With a width of 10, "add" gets 7 spaces.
    if (as_benchmark && test.name.size() < name_width)
        line.append(name_width - test.name.size(), ' ');
    const std::string_view mode = test_mode(test);
    if (!mode.empty()) {
        line += " - ";
        line += mode;
    }
    line += " ... ";
}

std::string line_head(const TestDescriptor& test, bool as_benchmark, std::size_t name_width) {
    std::string line;
    append_line_head(line, test, as_benchmark, name_width);
    return line;
}

std::string listing_line(const TestDescriptor& test, std::string_view entry_word) {
    return fmt::format("{}: {}\n", test.name, entry_word);
}

std::string running_long_line(const TestDescriptor& test) {
    return fmt::format("test {} has been running for over {} seconds\n", test.name,
                       LONG_RUNNING_WARNING.count());
}

IoResult<void> write_results_section(ReportOutput& out, std::string_view heading,
                                     const std::vector<TallyEntry>& entries,
                                     OutputBlockFrame* frame, bool failed) {
    PLATFORM_TRY(write_flushed(out, fmt::format("\n{}:\n", heading)));
    std::string blocks;
    // These are views of names held by the entries, not copies, so the entries must stay unchanged
    // until the list at the end is written.
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    for (const TallyEntry& entry : entries) {
        names.push_back(entry.descriptor.name);
        // A test that printed nothing gets no block, but its name is already in the list above.
        if (entry.captured_output.empty())
            continue;
        FramedBlock framed;
        if (frame != nullptr)
            framed = frame->frame(entry.descriptor.name, failed);
        blocks += framed.before;
        blocks += fmt::format("---- {} stdout ----\n", entry.descriptor.name);
        // The frame may supply its own text for the block; the captured output is then not written
        // here.
        if (framed.output_instead) {
            blocks += *framed.output_instead;
        } else {
            // Captured output can hold arbitrary bytes, so it is decoded first, and the escaping
            // then works on valid UTF-8.
            append_console_text(blocks, text::decode_utf8_lossy(entry.captured_output));
        }
        blocks += '\n';
        blocks += framed.after;
    }
    if (!blocks.empty()) {
        PLATFORM_TRY(write_flushed(out, "\n"));
        PLATFORM_TRY(write_flushed(out, blocks));
    }
    // The heading appears twice, once above the blocks and once above the names. The second is
    // written even when no entry had output.
    PLATFORM_TRY(write_flushed(out, fmt::format("\n{}:\n", heading)));
    // Only the names are sorted. The blocks above keep the order of the entries, which RunDriver
    // adds as tests finish.
    std::sort(names.begin(), names.end());
    std::string listed;
    for (std::string_view name : names)
        listed += fmt::format("    {}\n", name);
    return write_flushed(out, listed);
}

IoResult<void> write_result_line(ReportOutput& out, const RunTally& tally, bool color_enabled) {
    PLATFORM_TRY(write_flushed(out, "\ntest result: "));
    // Only failures decide the word: a run whose tests were all ignored still reads "ok".
    if (tally.failed == 0) {
        PLATFORM_TRY(write_colored(out, "ok", COLOR_GREEN, color_enabled));
    } else {
        PLATFORM_TRY(write_colored(out, "FAILED", COLOR_RED, color_enabled));
    }
    std::string counts =
        fmt::format(". {} passed; {} failed; {} ignored; {} measured; {} filtered out",
                    tally.passed, tally.failed, tally.ignored, tally.measured, tally.filtered_out);
    // run_driver sets the time just before it calls end_run; without a time this part is left out.
    if (tally.exec_time)
        counts += fmt::format("; finished in {}", run_time_form(*tally.exec_time));
    counts += "\n\n";
    return write_flushed(out, counts);
}

}  // namespace runner
