/*
 * Holds the static table of options and reads the command line against it. read_command_line sorts
 * the arguments into option values and free arguments, looking names up with find_long and
 * find_letter, and stops at the first grammar error. It judges form only: whether a value makes
 * sense, or whether two options go together, is left to the code that uses the ParsedOptions. The
 * table serves the help text as well, so its order and its texts are visible to users.
 */
#include "runner/options/option_table.hpp"

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace runner {

namespace {

// The table entries keep spans into these arrays rather than copies, so the arrays need static
// lifetime. Each element is one description line, which help_row starts on a line of its own.
constexpr std::string_view INCLUDE_IGNORED_HELP[] = {"Run ignored and not ignored tests"};
constexpr std::string_view IGNORED_HELP[] = {"Run only ignored tests"};
constexpr std::string_view FORCE_RUN_IN_PROCESS_HELP[] = {
    "Forces tests to run inside the runner's process, also in builds where a failure "
    "stops the whole process"};
constexpr std::string_view EXCLUDE_SHOULD_PANIC_HELP[] = {"Excludes tests marked as should_panic"};
constexpr std::string_view TEST_HELP[] = {"Run tests and not benchmarks"};
constexpr std::string_view BENCH_HELP[] = {"Run benchmarks instead of tests"};
constexpr std::string_view LIST_HELP[] = {"List all tests and benchmarks"};
constexpr std::string_view FAIL_FAST_HELP[] = {"Don't start new tests after the first failure"};
constexpr std::string_view HELP_HELP[] = {"Display this message"};
constexpr std::string_view LOGFILE_HELP[] = {"Write logs to the specified file (deprecated)"};
constexpr std::string_view NO_CAPTURE_HELP[] = {
    "don't capture stdout/stderr of each task, allow printing directly"};
constexpr std::string_view TEST_THREADS_HELP[] = {
    "Number of threads used for running tests in parallel"};
constexpr std::string_view SKIP_HELP[] = {
    "Skip tests whose names contain FILTER (this flag can be used multiple times)"};
constexpr std::string_view QUIET_HELP[] = {
    "Display one character per test instead of one line. Alias to --format=terse"};
constexpr std::string_view EXACT_HELP[] = {"Exactly match filters rather than by substring"};
// Separate elements, unlike the adjacent literals above that join into one: this keeps each
// accepted value at the start of a help line.
constexpr std::string_view COLOR_HELP[] = {
    "Configure coloring of output:",
    "auto = colorize if stdout is a tty and tests are run on serially (default);",
    "always = always colorize output;",
    "never = never colorize output;",
};
constexpr std::string_view FORMAT_HELP[] = {
    "Configure formatting of output:",         "pretty = Print verbose output;",
    "terse = Display one character per test;", "json = Output a json document;",
    "junit = Output a JUnit document",
};
constexpr std::string_view SHOW_OUTPUT_HELP[] = {"Show captured stdout of successful tests"};
constexpr std::string_view UNLOCK_HELP[] = {
    "Unlocks options for builds allowing unstable features:",
    "experimental = Allow use of experimental features",
};
constexpr std::string_view REPORT_TIME_HELP[] = {
    "Show execution time of each test.",
    "Threshold values for colorized output can be configured via",
    "`TEST_TIME_UNIT`, `TEST_TIME_INTEGRATION` and",
    "`TEST_TIME_DOCTEST` environment variables.",
    "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.",
    "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time",
    "is 0.5 seconds, and the critical time is 2 seconds.",
    "Not available for --format=terse",
};
constexpr std::string_view ENSURE_TIME_HELP[] = {
    "Treat excess of the test execution time limit as error.",
    "Threshold values for this option can be configured via",
    "`TEST_TIME_UNIT`, `TEST_TIME_INTEGRATION` and",
    "`TEST_TIME_DOCTEST` environment variables.",
    "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.",
    "`CRITICAL_TIME` here means the limit that should not be exceeded by test.",
};
constexpr std::string_view SHUFFLE_HELP[] = {"Run tests in random order"};
constexpr std::string_view SHUFFLE_SEED_HELP[] = {
    "Run tests in random order; seed the random number generator with SEED"};

// The unlock option's hint is its one accepted value.
constexpr std::string_view UNLOCK_HINT = UNLOCK_WORD;

// The position of an entry must equal the numeric value of its OptionId, because option_spec
// indexes with it. A new option therefore goes to the same place in both lists. The fourth field
// does double duty: it is printed in the help, and being non-empty is what makes the option take a
// value.
const OptionSpec OPTIONS[] = {
    {OptionId::IncludeIgnored, '\0', "include-ignored", "", Occurrences::Once, Listing::InHelp,
     INCLUDE_IGNORED_HELP},
    {OptionId::Ignored, '\0', "ignored", "", Occurrences::Once, Listing::InHelp, IGNORED_HELP},
    {OptionId::ForceRunInProcess, '\0', "force-run-in-process", "", Occurrences::Once,
     Listing::InHelp, FORCE_RUN_IN_PROCESS_HELP},
    {OptionId::ExcludeShouldPanic, '\0', "exclude-should-panic", "", Occurrences::Once,
     Listing::InHelp, EXCLUDE_SHOULD_PANIC_HELP},
    {OptionId::Test, '\0', "test", "", Occurrences::Once, Listing::InHelp, TEST_HELP},
    {OptionId::Bench, '\0', "bench", "", Occurrences::Once, Listing::InHelp, BENCH_HELP},
    {OptionId::List, '\0', "list", "", Occurrences::Once, Listing::InHelp, LIST_HELP},
    {OptionId::FailFast, '\0', "fail-fast", "", Occurrences::Once, Listing::InHelp, FAIL_FAST_HELP},
    {OptionId::Help, 'h', "help", "", Occurrences::Once, Listing::InHelp, HELP_HELP},
    {OptionId::Logfile, '\0', "logfile", "PATH", Occurrences::Once, Listing::InHelp, LOGFILE_HELP},
    {OptionId::NoCapture, '\0', "no-capture", "", Occurrences::Once, Listing::InHelp,
     NO_CAPTURE_HELP},
    {OptionId::TestThreads, '\0', "test-threads", "n_threads", Occurrences::Once, Listing::InHelp,
     TEST_THREADS_HELP},
    {OptionId::Skip, '\0', "skip", "FILTER", Occurrences::Repeatable, Listing::InHelp, SKIP_HELP},
    {OptionId::Quiet, 'q', "quiet", "", Occurrences::Once, Listing::InHelp, QUIET_HELP},
    {OptionId::Exact, '\0', "exact", "", Occurrences::Once, Listing::InHelp, EXACT_HELP},
    {OptionId::Color, '\0', "color", "auto|always|never", Occurrences::Once, Listing::InHelp,
     COLOR_HELP},
    {OptionId::Format, '\0', "format", "pretty|terse|json|junit", Occurrences::Once,
     Listing::InHelp, FORMAT_HELP},
    {OptionId::ShowOutput, '\0', "show-output", "", Occurrences::Once, Listing::InHelp,
     SHOW_OUTPUT_HELP},
    {OptionId::Unlock, UNLOCK_LETTER, "", UNLOCK_HINT, Occurrences::Once, Listing::InHelp,
     UNLOCK_HELP},
    {OptionId::ReportTime, '\0', "report-time", "", Occurrences::Once, Listing::InHelp,
     REPORT_TIME_HELP},
    {OptionId::EnsureTime, '\0', "ensure-time", "", Occurrences::Once, Listing::InHelp,
     ENSURE_TIME_HELP},
    {OptionId::Shuffle, '\0', "shuffle", "", Occurrences::Once, Listing::InHelp, SHUFFLE_HELP},
    {OptionId::ShuffleSeed, '\0', "shuffle-seed", "SEED", Occurrences::Once, Listing::InHelp,
     SHUFFLE_SEED_HELP},
    {OptionId::NoCaptureHidden, '\0', "nocapture", "", Occurrences::Once, Listing::Hidden, {}},
};

// Catches an entry missing from either list, but not two entries in the wrong order.
static_assert(std::size(OPTIONS) == OPTION_COUNT);

// Names must match in full; abbreviations are not accepted. The check for an empty long name
// matters for input such as `--=x`, whose name part is empty and would otherwise match the unlock
// option, which has only a letter.
const OptionSpec* find_long(std::string_view name) {
    for (const auto& entry : OPTIONS) {
        if (!entry.long_name.empty() && entry.long_name == name)
            return &entry;
    }
    return nullptr;
}

// Entries without a short form store '\0', so they are skipped before comparing; a zero character
// in an argument must not select one of them.
const OptionSpec* find_letter(char letter) {
    for (const auto& entry : OPTIONS) {
        if (entry.letter != '\0' && entry.letter == letter)
            return &entry;
    }
    return nullptr;
}

std::string missing_value(const OptionSpec& entry) {
    return fmt::format("Argument to option '{}' missing", entry.display_name());
}

}  // namespace

std::string OptionSpec::display_name() const {
    return long_name.empty() ? std::string(1, letter) : std::string(long_name);
}

std::span<const OptionSpec> option_table() {
    return OPTIONS;
}

// There is no range check: the id has to be one of the enumerators, and the table has to keep
// their order.
const OptionSpec& option_spec(OptionId id) {
    return OPTIONS[static_cast<std::size_t>(id)];
}

// Returns the first occurrence. For single-use options that is the only one, since
// read_command_line rejects repeats; for a repeatable option use values() instead. A flag that is
// present yields an empty text, not nothing.
std::optional<std::string> ParsedOptions::value(OptionId id) const {
    const auto& all = values_[index(id)];
    if (all.empty())
        return std::nullopt;
    return all.front();
}

std::variant<ParsedOptions, GrammarError> read_command_line(
    const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    bool options_ended = false;
    // Starts at 1 to skip the program name. With an empty argument list the loop does not run, and
    // the result has no options.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument and a lone `-` are too short to be options and count as free
        // arguments. Testing options_ended first means that everything after `--` is free, even
        // another `--`. Free arguments before it may stand between options.
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            parsed.add_free(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (argument[1] == '-') {
            const std::string_view body = std::string_view(argument).substr(2);
            const auto equals = body.find('=');
            // For `--format=json` the body is `format=json`, the sign is at 6 and the name is
            // `format`. Without a sign, find returns npos and substr takes the whole body.
            const std::string_view name = body.substr(0, equals);
            const OptionSpec* entry = find_long(name);
            if (entry == nullptr)
                return GrammarError{fmt::format("Unrecognized option: '{}'", name)};
            if (!entry->takes_value()) {
                // A flag followed by `=` is an error even when nothing comes after the sign.
                if (equals != std::string_view::npos) {
                    return GrammarError{fmt::format("Option '{}' does not take an argument",
                                                    entry->display_name())};
                }
                // The empty text still adds an entry, and the number of entries is what present()
                // and occurrences() look at.
                parsed.add(entry->id, {});
            } else if (equals != std::string_view::npos) {
                // Only the first sign separates, so `--skip=a=b` has the value `a=b`. `--skip=`
                // gives an empty value, which is not treated as missing.
                parsed.add(entry->id, std::string(body.substr(equals + 1)));
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like: in `--skip --exact` the text
                // `--exact` is the filter, and even `--` is consumed as a value. Advancing i keeps
                // the outer loop from reading it again.
                parsed.add(entry->id, arguments[++i]);
            } else {
                return GrammarError{missing_value(*entry)};
            }
            continue;
        }
        // Walks a cluster of letters. `-qh` sets two flags, and `-qXexperimental` sets `q` and
        // then gives `X` the rest of the argument as its value. The step is made in the body,
        // since an option with a value ends the walk.
        for (std::size_t pos = 1; pos < argument.size();) {
            // The arguments were checked to be valid UTF-8, so an unknown non-ASCII letter
            // is quoted whole.
            const std::size_t length =
                text::utf8_sequence_length(static_cast<unsigned char>(argument[pos]));
            // The table holds single-byte letters, so a longer sequence cannot match and is not
            // looked up.
            const OptionSpec* entry = length == 1 ? find_letter(argument[pos]) : nullptr;
            if (entry == nullptr) {
                return GrammarError{
                    fmt::format("Unrecognized option: '{}'", argument.substr(pos, length))};
            }
            ++pos;
            if (!entry->takes_value()) {
                parsed.add(entry->id, {});
                continue;
            }
            // The rest is taken literally, without special treatment of `=`: `-X=experimental`
            // yields `=experimental`. Only when nothing is left does the next argument serve as
            // the value.
            if (pos < argument.size()) {
                parsed.add(entry->id, argument.substr(pos));
            } else if (i + 1 < arguments.size()) {
                parsed.add(entry->id, arguments[++i]);
            } else {
                return GrammarError{missing_value(*entry)};
            }
            // The value used up the rest of the argument, so none of it may be read as further
            // letters.
            break;
        }
    }
    // Runs after the loop, so a grammar error anywhere on the line is reported ahead of a repeat.
    // Options are counted by id: `--no-capture --nocapture` passes, because the alias has its own
    // entry, while `--no-capture --no-capture` does not.
    for (const auto& entry : OPTIONS) {
        if (entry.occurrences == Occurrences::Once && parsed.occurrences(entry.id) > 1) {
            return GrammarError{
                fmt::format("Option '{}' given more than once", entry.display_name())};
        }
    }
    return parsed;
}

}  // namespace runner
