// The command line and the environment settings: parse_settings with any argument bytes and
// any values of the variables it reads, and the other settings the runner and the suite
// read from the environment (thread count, stack size, backtrace mode, the tool's time
// limit, the terminal description search).
//
// Input: fields separated by NUL bytes. Neither an argument nor an environment value can
// hold a NUL, so every command line and environment can be written this way. A field
// "$NAME=VALUE" whose NAME is one of VARIABLES sets that variable; every other field is an
// argument, the first one the program name.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "failure/assertion.hpp"
#include "failure/backtrace_form.hpp"
#include "fuzz/support/caught_failure.hpp"
#include "fuzz/support/property.hpp"
#include "platform/process/environment.hpp"
#include "runner/engine/worker.hpp"
#include "runner/options/settings.hpp"
#include "runner/terminal/terminfo_lookup.hpp"
#include "selftest/settings/settings_dump.hpp"
#include "tests/tool_limits.hpp"

namespace {

// Turns each input into an argument list and a set of environment values, then checks what the
// settings readers make of them. The process environment is the state the steps share: it is
// cleared and filled before the first parse, and the later checks read it back. Parsing runs twice
// on the same arguments, and a fatal setting is caught and kept as a result like the others.
// Settings read from the environment alone are checked afterwards, whatever parsing gave.
// VARIABLES bounds both what an input can set and what is cleared between inputs, so a variable
// missing from it would keep its value from the surrounding process.
constexpr std::string_view VARIABLES[] = {
    "ALLOW_UNSTABLE_OPTIONS", "TEST_NOCAPTURE", "TEST_SHUFFLE",
    "TEST_SHUFFLE_SEED",      "TEST_TIME_UNIT", "TEST_TIME_INTEGRATION",
    "TEST_TIME_DOCTEST",      "TEST_THREADS",   "NO_COLOR",
    "TEST_MIN_STACK",         "TEST_BACKTRACE", "PRIMER_TOOL_TIMEOUT",
    "TEST_TIMEOUT",           "TERM",           "TERMINFO",
    "TERMINFO_DIRS",          "HOME",           "MSYSCON",
};

// The messages with which a bad environment value stops the run.
constexpr std::string_view FATAL_SETTING_PREFIXES[] = {
    "TEST_SHUFFLE_SEED is `",
    "Duration variable ",
    "Duration value in variable ",
    "Test execution warn time should be less or equal to the critical time",
    "TEST_THREADS is `",
};

// One input split into its two parts. Both keep the order of the input, and a variable named twice
// has two entries.
struct Scenario {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string_view, std::string>> environment;
};

// Returns the entry of VARIABLES rather than the caller's view, so the name kept in a scenario
// does not depend on the input buffer.
std::optional<std::string_view> known_variable(std::string_view name) {
    for (std::string_view known : VARIABLES)
        if (name == known)
            return known;
    return std::nullopt;
}

// Each NUL separates two fields, so n of them give n + 1 fields, empty ones included. For example
// "prog", NUL, "$TEST_THREADS=4", NUL, "--skip" gives the arguments "prog" and "--skip" and sets
// TEST_THREADS to "4".
Scenario read_scenario(const std::uint8_t* data, std::size_t size) {
    Scenario scenario;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Without this return the loop would read an empty input as one empty field and add an empty
    // program name, so an empty argument list would never be tried.
    if (input.empty())
        return scenario;  // a process started without even a program name
    std::size_t start = 0;
    for (;;) {
        // find gives npos when no NUL is left; min turns that into the end of the input, which is
        // also what ends the loop.
        const std::size_t end = std::min(input.find('\0', start), input.size());
        const std::string_view field = input.substr(start, end - start);
        // The first '=' splits the field, so a value may itself contain '='.
        const std::size_t equals = field.find('=');
        // A field that starts with '$' has its '=' at index 1 or later, so equals - 1 cannot wrap.
        // "$=x" gives an empty name, which is not in VARIABLES, and the whole field becomes an
        // argument.
        const auto variable = field.starts_with('$') && equals != std::string_view::npos
                                  ? known_variable(field.substr(1, equals - 1))
                                  : std::nullopt;
        if (variable)
            scenario.environment.emplace_back(*variable, field.substr(equals + 1));
        else
            scenario.arguments.emplace_back(field);
        // Tested after the field is stored, so a NUL at the very end still yields a last, empty
        // argument: start is then the input's size, where substr is valid and empty.
        if (end == input.size())
            return scenario;
        start = end + 1;
    }
}

// Removes every variable before setting any, because the environment outlives one input and a
// value left over would make a result depend on the inputs before it.
void apply_environment(const Scenario& scenario) {
    for (std::string_view name : VARIABLES)
        fuzz::expect(platform::remove_env_var(name).ok(), "a variable can be removed");
    for (const auto& [name, value] : scenario.environment)
        fuzz::expect(platform::set_env_var(name, value).ok(), "a variable can be set");
}

bool is_fatal_setting_message(std::string_view message) {
    return std::any_of(std::begin(FATAL_SETTING_PREFIXES), std::end(FATAL_SETTING_PREFIXES),
                       [&](std::string_view prefix) { return message.starts_with(prefix); });
}

// The result of one parse: either an outcome, or the text of the fatal setting that stopped it.
struct Parse {
    std::optional<runner::ParseOutcome> outcome;  // nothing when a fatal setting stopped it
    std::string fatal_message;

    // One text for both kinds of result, so two parses can be compared without comparing the
    // outcome types. The prefix marks a fatal stop.
    std::string dump() const {
        return outcome ? settings_test::dump_outcome(*outcome) : "fatal: " + fatal_message;
    }
};

// Both callbacks return a Parse, so a fatal setting comes back as a value. A failure with any
// other message breaks the property.
Parse parse(const std::vector<std::string>& arguments) {
    return fuzz::run_catching_failure(
        [&] {
            return Parse{runner::parse_settings(arguments), {}};
        },
        [](const failure::AssertionFailure& raised) {
            fuzz::expect(is_fatal_setting_message(raised.message()),
                         "parsing stops only with the fatal setting messages");
            return Parse{std::nullopt, raised.message()};
        });
}

// The settings that count as unstable. One left out here would go unchecked when it is accepted
// without the marker.
bool unstable_features_used(const runner::RunSettings& settings) {
    return settings.format == runner::ReportFormat::Json ||
           settings.format == runner::ReportFormat::Junit || settings.shuffle ||
           settings.shuffle_seed || settings.time_options || settings.fail_fast ||
           settings.force_run_in_process || settings.exclude_should_panic;
}

// `value` stands on the command line after the program name, alone or as OPTION=value.
bool is_an_argument(const std::vector<std::string>& arguments, std::string_view value,
                    std::string_view option = {}) {
    // Needed before begin() + 1, which would step past the end of an empty list.
    if (arguments.empty())
        return false;
    // With the option "--skip" and the value "foo", both "foo" and "--skip=foo" match. The
    // starts_with test comes before substr, which throws when the offset is beyond the argument's
    // end.
    return std::any_of(arguments.begin() + 1, arguments.end(), [&](const std::string& argument) {
        return argument == value ||
               (!option.empty() && argument.starts_with(option) &&
                std::string_view(argument).substr(option.size()) == "=" + std::string(value));
    });
}

void check_parsed(const Scenario& scenario, const runner::RunSettings& settings) {
    if (unstable_features_used(settings)) {
        // Only the marker's presence is checked here, not its value.
        fuzz::expect(platform::env_var("ALLOW_UNSTABLE_OPTIONS").has_value(),
                     "unstable features need the environment marker");
    }
    if (settings.test_threads)
        fuzz::expect(*settings.test_threads > 0, "--test-threads is never 0");
    if (settings.time_options) {
        for (const runner::TimeThreshold& threshold :
             {settings.time_options->unit, settings.time_options->integration,
              settings.time_options->doc}) {
            fuzz::expect(threshold.warn <= threshold.critical, "warn time within critical time");
        }
    }
    for (const std::string& filter : settings.filters)
        fuzz::expect(is_an_argument(scenario.arguments, filter), "every filter is an argument");
    for (const std::string& pattern : settings.skip)
        fuzz::expect(is_an_argument(scenario.arguments, pattern, "--skip"),
                     "every skip pattern is an argument");
    if (settings.logfile)
        fuzz::expect(is_an_argument(scenario.arguments, *settings.logfile, "--logfile"),
                     "the log file is named by an argument");
    // Holds whatever NO_COLOR is set to; Auto is left out because its result is not fixed by the
    // settings alone.
    if (settings.color != runner::ColorMode::Auto) {
        fuzz::expect(
            runner::color_enabled(settings) == (settings.color == runner::ColorMode::Always),
            "an explicit colour choice is followed");
    }
    // The thread count may come from TEST_THREADS, which can be any text here, so a fatal stop is
    // accepted as well as a count.
    fuzz::run_catching_failure(
        [&] {
            fuzz::expect(runner::effective_threads(settings) >= 1, "at least one thread");
            return 0;
        },
        [](const failure::AssertionFailure& raised) {
            fuzz::expect(raised.message().starts_with("TEST_THREADS is `"),
                         "only TEST_THREADS stops a run's start");
            return 0;
        });
}

void check_other_settings() {
    const std::optional<std::string> stack = platform::env_var("TEST_MIN_STACK");
    fuzz::expect(runner::stack_size_setting(stack) >= runner::MIN_WORKER_STACK_SIZE,
                 "the stack size has a floor");
    // The floor alone would also accept the minimum size, so the unset case is pinned to the exact
    // default.
    if (!stack)
        fuzz::expect(runner::stack_size_setting(stack) == runner::DEFAULT_WORKER_STACK_SIZE,
                     "no TEST_MIN_STACK gives the default stack size");

    const std::optional<std::string> backtrace = platform::env_var("TEST_BACKTRACE");
    // Passes the value in directly: the process-wide mode is read only once, so it could not
    // follow a variable that changes with each input.
    const failure::BacktraceMode mode = failure::backtrace_mode_from(backtrace);
    // The test is for exactly "0": an empty value or "00" must not give Off.
    fuzz::expect((mode == failure::BacktraceMode::Off) == (!backtrace || *backtrace == "0"),
                 "only an unset TEST_BACKTRACE or 0 turns backtraces off");

    const suite::ToolTimeout timeout = suite::tool_timeout();
    if (!timeout.ok())
        fuzz::expect(platform::env_var("PRIMER_TOOL_TIMEOUT").has_value() ||
                         platform::env_var("TEST_TIMEOUT").has_value(),
                     "only a set PRIMER_TOOL_TIMEOUT or TEST_TIMEOUT is rejected");
    fuzz::expect(
        timeout.limit().has_value() == (timeout.engine_share.has_value() || timeout.seconds != 0),
        "a time limit of 0 means none");
    if (timeout.engine_share)
        fuzz::expect(!platform::env_var("PRIMER_TOOL_TIMEOUT") &&
                         *timeout.engine_share * suite::TOOL_RUNS_AT_MOST <
                             std::chrono::seconds(timeout.engine_deadline_seconds),
                     "the runs' shares fit inside the deadline, unless PRIMER_TOOL_TIMEOUT wins");

    const runner::TerminfoEnvironment terminal = runner::TerminfoEnvironment::from_process();
    const std::vector<std::string> dirs = runner::terminfo_search_dirs(terminal);
    if (terminal.terminfo)
        fuzz::expect(!dirs.empty() && dirs.front() == *terminal.terminfo,
                     "TERMINFO is searched first");
    if (terminal.terminfo_dirs) {
        // TERMINFO, when set, takes one place; the rest must come from the list. "a::b" has two
        // colons and so counts three entries, the empty one included, which leaves no room for a
        // directory from elsewhere.
        const std::size_t from_list = dirs.size() - (terminal.terminfo ? 1 : 0);
        fuzz::expect(
            from_list == static_cast<std::size_t>(std::count(terminal.terminfo_dirs->begin(),
                                                             terminal.terminfo_dirs->end(), ':')) +
                             1,
            "each TERMINFO_DIRS entry is one directory");
    }
    const auto description = runner::find_terminal_description(terminal);
    if (!terminal.term)
        fuzz::expect(!description, "no description without TERM");
    // Names such as "..", "../x" or "a\b", which as part of a path could point outside the
    // directory searched.
    const bool leaves_the_directories =
        terminal.term && (*terminal.term == "." || *terminal.term == ".." ||
                          terminal.term->find_first_of("/\\") != std::string::npos);
    // Such a name may still get a description, but only the built-in one, and only when MSYSCON is
    // "mintty.exe".
    if (description && leaves_the_directories) {
        fuzz::expect(terminal.msyscon == "mintty.exe" &&
                         description->names == runner::msyscon_builtin_terminfo().names,
                     "a terminal name that could leave the description directories is never "
                     "looked up");
    }
}

}  // namespace

// libFuzzer calls this once before the first input, so the backtrace mode is settled before any
// input can set TEST_BACKTRACE.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::settle_failure_reports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scenario scenario = read_scenario(data, size);
    apply_environment(scenario);

    const Parse first = parse(scenario.arguments);
    // Nothing changes the environment between the two parses, so a difference can only come from
    // state that parsing itself leaves behind.
    fuzz::expect(parse(scenario.arguments).dump() == first.dump(), "parsing is repeatable");
    if (first.outcome) {
        if (const auto* rejected = std::get_if<runner::Rejected>(&*first.outcome))
            fuzz::expect(!rejected->text.empty(), "a rejection says why");
        if (const auto* parsed = std::get_if<runner::Parsed>(&*first.outcome))
            check_parsed(scenario, parsed->settings);
    }
    // Runs after a rejection or a fatal stop too, since these settings do not depend on the
    // arguments.
    check_other_settings();
    return 0;
}
