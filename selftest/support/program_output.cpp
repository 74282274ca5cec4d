/*
 * Turns a finished program's status and two output streams into one text that can be compared
 * between runs. normalised_result first swaps the program's path for a marker, then passes each
 * stream through normalise_text and, for completion order, sorts the runs of test lines.
 * normalise_text turns backslashes in source positions into slashes before it applies the pattern
 * table, because the last pattern expects forward slashes.
 */
#include "selftest/support/program_output.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace selftest {
namespace {

struct Replacement {
    std::regex pattern;
    const char* marker;
};

// Applied from top to bottom, each pattern to the result of the one before. ": 1,234.56 ns/iter
// (+/- 7.89) = 12 MB/s" first becomes ": <ns> ns/iter (+/- <ns>) = 12 MB/s", and the next entry
// then replaces the 12.
const std::vector<Replacement>& replacements() {
    static const std::vector<Replacement> all = {
        {std::regex(R"(' \(\d+\) panicked at )"), "' (<tid>) panicked at "},
        {std::regex(R"(finished in \d+\.\d\ds)"), "finished in <time>"},
        {std::regex(R"( <\d+\.\d\d\ds>)"), " <time>"},
        {std::regex(R"(:\s+[\d,]+\.\d\d ns/iter \(\+/- [\d,]+\.\d\d\)( = \d+ MB/s)?)"),
         ": <ns> ns/iter (+/- <ns>)$1"},
        {std::regex(R"( = \d+ MB/s)"), " = <n> MB/s"},
        // Frames differ between builds and platforms; their presence is what matters here.
        {std::regex(R"(stack backtrace:\n(?: +[^\n]*\n)*)"), "stack backtrace:\n  <frames>\n"},
        // Positions inside the runner move whenever its sources change.
        {std::regex(R"((panicked at (?:runner|failure|platform)/[^:\n]+):\d+:\d+:)"),
         "$1:<line>:<column>:"},
    };
    return all;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // An empty `from` is found at every position, so the loop would never end.
    if (from.empty())
        return text;
    // Resumes after the inserted text, so a `to` that contains `from` is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Windows shows source positions with backslashes, which JSON strings escape as pairs.
std::string forward_slashes_in_positions(std::string text) {
    static const std::regex position(R"((selftest|runner|failure|platform)\\[^:\n]*:)");
    std::string result;
    auto begin = std::sregex_iterator(text.begin(), text.end(), position);
    std::size_t copied = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        result.append(text, copied, static_cast<std::size_t>(it->position()) - copied);
        // Pairs go first so that an escaped backslash gives one slash; the single replacement
        // alone would give two.
        std::string matched = replace_all(it->str(), "\\\\", "/");
        std::replace(matched.begin(), matched.end(), '\\', '/');
        result += matched;
        copied = static_cast<std::size_t>(it->position() + it->length());
    }
    result.append(text, copied);
    return result;
}

// Any line that does not start with "test " ends the current run, so lines never move across it.
std::string sort_test_line_runs(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::string result;
    std::vector<std::string> run;
    auto flush_run = [&] {
        std::sort(run.begin(), run.end());
        for (const auto& sorted : run)
            result += sorted + "\n";
        run.clear();
    };
    while (std::getline(lines, line)) {
        if (line.rfind("test ", 0) == 0) {
            run.push_back(line);
            continue;
        }
        flush_run();
        result += line + "\n";
    }
    flush_run();
    // getline does not tell whether the last line ended in a newline and each line was given one,
    // so "test b\ntest a" would gain one here.
    if (!text.empty() && text.back() != '\n' && !result.empty())
        result.pop_back();
    return result;
}

// abort() on POSIX, the fail-fast status 0xC0000409 on Windows.
bool ended_abnormally(const platform::ExitStatus& status) {
    constexpr int SIGNAL_ABORT = 6;
    constexpr std::uint32_t FAIL_FAST_STATUS = 0xC0000409;
    return status.signal == SIGNAL_ABORT || status.code == FAIL_FAST_STATUS;
}

}  // namespace

std::string normalise_text(const std::string& text) {
    std::string result = forward_slashes_in_positions(text);
    for (const auto& replacement : replacements())
        result = std::regex_replace(result, replacement.pattern, replacement.marker);
    return result;
}

std::string normalised_result(const platform::ChildOutput& output, Order order,
                              const std::string& program) {
    // The path is replaced while it still reads as the program wrote it; normalise_text may change
    // its backslashes, and the search would then miss it.
    std::string out = normalise_text(replace_all(output.stdout_bytes, program, "<program>"));
    if (order == Order::Completion)
        out = sort_test_line_runs(out);
    const std::string status = ended_abnormally(output.status)
                                   ? std::string("abnormal end")
                                   : std::to_string(output.status.code.value_or(0));
    return fmt::format("status: {}\n--- stdout\n{}--- stderr\n{}", status, out,
                       normalise_text(output.stderr_bytes));
}

}  // namespace selftest
