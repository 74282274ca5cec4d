/*
 * Builds the --help text from the option table, so an option added there shows up without a change
 * here. For each listed option, option_column makes the left part and help_row places the wrapped
 * description beside or below it. The fixed closing text follows the rows. Widths are counted in
 * bytes, which equals columns only for ASCII text.
 */
#include "runner/options/help_text.hpp"

#include <fmt/format.h>

#include <cctype>
#include <vector>

#include "runner/options/option_table.hpp"

namespace runner {

namespace {

// Descriptions start after 24 characters and run for at most 54, so a wrapped line ends by column
// 78.
constexpr std::size_t DESCRIPTION_COLUMN = 24;
constexpr std::size_t DESCRIPTION_WIDTH = 54;

// The raw string starts with a line break. As the last option row already ends in one, this leaves
// a blank line between the two parts.
constexpr std::string_view AFTER_OPTIONS = R"(

The FILTER string is tested against the name of all tests, and only those
tests whose names contain the filter are run. Multiple filter strings may
be passed, which will run all tests matching any of the filters.

By default, all tests are run in parallel. This can be altered with the
--test-threads flag when running tests (set it to 1).

By default, the tests are run in alphabetical order. Use --shuffle to run
the tests in random order. Pass the generated "shuffle seed" to
--shuffle-seed to run the tests in the same order again. Note that
--shuffle and --shuffle-seed do not affect whether the tests are run in
parallel.

All tests have their standard output and standard error captured by default.
This can be overridden with the --no-capture flag to a value other than "0".
Logging is not captured by default.

Test Attributes:

    `.run = function`   - Declares a test entry of the test table. The
                          function takes no arguments.
    `.bench = function` - Declares a benchmark entry. The function takes one
                          argument, the benchmark driver (runner::Bencher&).
    `.should_panic`     - The test (also declared with `.run`) passes only if
                          it ends in an assertion failure. Setting it to
                          ExpectedFailure::with_text("foo") also requires the
                          failure message to contain "foo".
    `.ignore = true`    - The test is not run in normal test runs; running
                          with --ignored or --include-ignored runs it. An
                          `.ignore_message` tells why it is ignored.
)";

// Splits on runs of whitespace and never yields an empty word: trailing blanks move pos to the
// end, start equals pos, and nothing is pushed.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        // The cast matters because std::isspace is undefined for negative values, which a plain
        // char can hold for non-ASCII bytes.
        while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])))
            ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos])))
            ++pos;
        if (pos > start)
            words.push_back(line.substr(start, pos - start));
    }
    return words;
}

// Greedy wrapping; a word longer than the width keeps a line of its own.
std::vector<std::string> wrap(std::string_view line) {
    std::vector<std::string> lines;
    std::string current;
    for (std::string_view word : words_of(line)) {
        // The 1 is the joining space. With 50 characters in the line, a 3-letter word gives 54 and
        // stays, while a 4-letter word gives 55 and starts a new line.
        if (!current.empty() && current.size() + 1 + word.size() > DESCRIPTION_WIDTH) {
            lines.push_back(std::move(current));
            // A moved-from string has unspecified content, so it must be cleared before it is
            // filled again.
            current.clear();
        }
        if (!current.empty())
            current += ' ';
        current += word;
    }
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

// Gives `    -h, --help ` for an option with both forms. A long-only option gets four blanks in
// place of `-h, `, which keeps the long names aligned.
std::string option_column(const OptionSpec& entry) {
    std::string column = "    ";
    if (entry.letter != '\0') {
        column += '-';
        column += entry.letter;
        column += entry.long_name.empty() ? " " : ", ";
    } else {
        column += "    ";
    }
    if (!entry.long_name.empty())
        column += fmt::format("--{} ", entry.long_name);
    column += entry.value_hint;
    return column;
}

}  // namespace

std::string help_row(std::string_view option_column,
                     std::span<const std::string_view> description) {
    std::string row(option_column);
    // `--skip FILTER` with its 8 leading blanks takes 21 characters and is padded by 3.
    // `--include-ignored ` takes 26, so its description starts on the next line. Exactly 24 also
    // moves down, otherwise a value hint would touch the description.
    if (row.size() < DESCRIPTION_COLUMN) {
        row.append(DESCRIPTION_COLUMN - row.size(), ' ');
    } else {
        row += '\n';
        row.append(DESCRIPTION_COLUMN, ' ');
    }
    const std::string indent = "\n" + std::string(DESCRIPTION_COLUMN, ' ');
    // Kept across both loops: only the very first piece continues the current row. Each later
    // piece, whether wrapped or the start of another description line, gets the indent.
    bool first = true;
    for (std::string_view line : description) {
        for (const std::string& piece : wrap(line)) {
            if (!first)
                row += indent;
            row += piece;
            first = false;
        }
    }
    return row;
}

std::string help_text(const std::string* program) {
    std::string text = fmt::format("Usage: {} [OPTIONS] [FILTERS...]\n\nOptions:\n",
                                   program != nullptr ? *program : std::string("..."));
    for (const OptionSpec& entry : option_table()) {
        if (entry.listing == Listing::Hidden)
            continue;
        text += help_row(option_column(entry), entry.description);
        text += '\n';
    }
    text += AFTER_OPTIONS;
    return text;
}

}  // namespace runner
