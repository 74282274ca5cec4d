/*
 * Turns the raw arguments into a ParseOutcome: settings, a rejection with its message, or the fact
 * that help was shown. parse_settings checks the encoding, reads the grammar, handles help and
 * then lets derive_settings run the checks in a fixed order, so with several mistakes the first
 * check that fails decides the message. Bad command-line values come back as Rejected, while bad
 * environment values fail fatally inside the env_ functions. The functions at the end answer
 * questions about finished settings, and colour and thread count consult the environment only at
 * that point.
 */
#include "runner/options/settings.hpp"

#include <fmt/format.h>

#include <string_view>

#include "failure/checks.hpp"
#include "failure/debug_form.hpp"
#include "platform/process/environment.hpp"
#include "platform/stdio/stdio.hpp"
#include "platform/stdio/terminal.hpp"
#include "platform/threads/thread.hpp"
#include "runner/options/environment_settings.hpp"
#include "runner/options/help_text.hpp"
#include "runner/options/number_rule.hpp"
#include "runner/options/option_table.hpp"
#include "text/utf8.hpp"

namespace runner {

namespace {

// The fixed texts of the gate in front of the unstable options.

// Set with any value, it allows the unlock option in a build that does not allow it.
constexpr std::string_view UNSTABLE_ENV_MARKER = "ALLOW_UNSTABLE_OPTIONS";

// Ends "the option `X` is only accepted".
constexpr std::string_view UNLOCK_REFUSED_PHRASE =
    " in builds that allow unstable features, or with ALLOW_UNSTABLE_OPTIONS set";

// Ends every "The \"...\" flag is only accepted" message.
constexpr std::string_view GATE_PHRASE =
    " together with -X experimental, in builds that allow unstable features or with "
    "ALLOW_UNSTABLE_OPTIONS set";

// The subject must read as the start of a sentence, such as `The "shuffle" flag`; the fixed phrase
// completes it.
std::string gated(std::string_view subject) {
    return fmt::format("{} is only accepted{}", subject, GATE_PHRASE);
}

// Reports through `unlocked` whether the unstable options may be used; a missing unlock option is
// no error and leaves it false. Permission is tested before the word, so `-X foo` in a build that
// does not allow it is refused for the build and not for the unknown word.
std::optional<Rejected> check_unlock(const ParsedOptions& options, bool& unlocked) {
    unlocked = false;
    const std::optional<std::string> word = options.value(OptionId::Unlock);
    if (!word)
        return std::nullopt;
    if (!UNSTABLE_FEATURES_ALLOWED && !platform::env_var(UNSTABLE_ENV_MARKER)) {
        return Rejected{fmt::format("the option `{}` is only accepted{}", UNLOCK_LETTER,
                                    UNLOCK_REFUSED_PHRASE)};
    }
    if (*word != UNLOCK_WORD) {
        return Rejected{fmt::format("Unrecognized option to `{}`", UNLOCK_LETTER)};
    }
    unlocked = true;
    return std::nullopt;
}

std::optional<Rejected> check_unstable_flags(const ParsedOptions& options, bool unlocked) {
    if (unlocked)
        return std::nullopt;
    // The first one present in this list is named, whatever the order on the command line. The
    // message uses the long name, so an option added here needs one.
    for (OptionId id : {OptionId::ForceRunInProcess, OptionId::ExcludeShouldPanic,
                        OptionId::FailFast, OptionId::ReportTime, OptionId::EnsureTime}) {
        if (options.present(id)) {
            return Rejected{gated(fmt::format("The \"{}\" flag", option_spec(id).long_name))};
        }
    }
    return std::nullopt;
}

// The command line wins over the environment, and the environment is consulted only when unlocked.
// Without the unlock option TEST_SHUFFLE and TEST_SHUFFLE_SEED are ignored, so even a malformed
// seed there does no harm. A seed does not set `shuffle`; the two settings are filled
// independently.
std::optional<Rejected> read_shuffle(const ParsedOptions& options, bool unlocked,
                                     RunSettings& settings) {
    if (options.present(OptionId::Shuffle)) {
        if (!unlocked)
            return Rejected{gated("The \"shuffle\" flag")};
        settings.shuffle = true;
    } else if (unlocked) {
        settings.shuffle = env_flag("TEST_SHUFFLE");
    }

    if (const auto seed_text = options.value(OptionId::ShuffleSeed)) {
        if (!unlocked)
            return Rejected{gated("The \"shuffle-seed\" option")};
        const NumberResult seed = parse_number(*seed_text);
        if (const auto* error = std::get_if<NumberError>(&seed)) {
            return Rejected{fmt::format("argument for --shuffle-seed must be a number (error: {})",
                                        error->text)};
        }
        settings.shuffle_seed = std::get<std::uint64_t>(seed);
    } else if (unlocked) {
        settings.shuffle_seed = env_shuffle_seed();
    }
    return std::nullopt;
}

// Leaves the setting empty when the option is absent, which is how effective_threads knows to try
// TEST_THREADS next.
std::optional<Rejected> read_test_threads(const ParsedOptions& options, RunSettings& settings) {
    const auto text = options.value(OptionId::TestThreads);
    if (!text)
        return std::nullopt;
    const NumberResult count = parse_number(*text, SIZE_MAX);
    if (const auto* error = std::get_if<NumberError>(&count)) {
        return Rejected{fmt::format("argument for --test-threads must be a number > 0 (error: {})",
                                    error->text)};
    }
    // Zero parses as a valid number, so it needs its own test and message.
    if (std::get<std::uint64_t>(count) == 0) {
        return Rejected{"argument for --test-threads must not be 0"};
    }
    // Lossless, because parse_number was given SIZE_MAX as its limit.
    settings.test_threads = static_cast<std::size_t>(std::get<std::uint64_t>(count));
    return std::nullopt;
}

std::optional<Rejected> read_color(const ParsedOptions& options, RunSettings& settings) {
    const auto text = options.value(OptionId::Color);
    if (!text || *text == "auto") {
        settings.color = ColorMode::Auto;
    } else if (*text == "always") {
        settings.color = ColorMode::Always;
    } else if (*text == "never") {
        settings.color = ColorMode::Never;
    } else {
        return Rejected{
            fmt::format("argument for --color must be auto, always, or never (was {})", *text)};
    }
    return std::nullopt;
}

// An explicit --format beats --quiet: `--quiet --format=pretty` gives the pretty format. Only json
// and junit need the unlock, and an unknown name is rejected with the same message whether
// unlocked or not.
std::optional<Rejected> read_format(const ParsedOptions& options, bool unlocked,
                                    RunSettings& settings) {
    const auto text = options.value(OptionId::Format);
    if (!text) {
        settings.format =
            options.present(OptionId::Quiet) ? ReportFormat::Terse : ReportFormat::Pretty;
    } else if (*text == "pretty") {
        settings.format = ReportFormat::Pretty;
    } else if (*text == "terse") {
        settings.format = ReportFormat::Terse;
    } else if (*text == "json" || *text == "junit") {
        if (!unlocked)
            return Rejected{gated(fmt::format("The \"{}\" format", *text))};
        settings.format = *text == "json" ? ReportFormat::Json : ReportFormat::Junit;
    } else {
        return Rejected{fmt::format(
            "argument for --format must be pretty, terse, json or junit (was {})", *text)};
    }
    return std::nullopt;
}

// The steps after a grammatically sound command line, in their fixed order.
std::variant<RunSettings, Rejected> derive_settings(const ParsedOptions& options) {
    RunSettings settings;
    bool unlocked = false;
    // Has to come first, as the later steps depend on the `unlocked` value it sets.
    if (auto rejection = check_unlock(options, unlocked))
        return *rejection;
    if (auto rejection = check_unstable_flags(options, unlocked))
        return *rejection;

    settings.force_run_in_process = options.present(OptionId::ForceRunInProcess);
    settings.exclude_should_panic = options.present(OptionId::ExcludeShouldPanic);
    settings.fail_fast = options.present(OptionId::FailFast);
    const bool ensure_time = options.present(OptionId::EnsureTime);
    // The threshold variables are read only when one of the two options asks for times, so a
    // malformed TEST_TIME_UNIT cannot end a run that does not use it. Ensuring the time implies
    // reporting it and also turns an excess into an error.
    if (options.present(OptionId::ReportTime) || ensure_time) {
        settings.time_options = env_time_options(ensure_time);
    }

    if (auto rejection = read_shuffle(options, unlocked, settings))
        return *rejection;

    const bool include_ignored = options.present(OptionId::IncludeIgnored);
    const bool only_ignored = options.present(OptionId::Ignored);
    settings.exact = options.present(OptionId::Exact);
    settings.list = options.present(OptionId::List);
    settings.skip = options.values(OptionId::Skip);
    settings.run_benchmarks = options.present(OptionId::Bench);
    // Neither option gives tests only, `--bench` gives benchmarks only, and `--bench --test` gives
    // both.
    settings.run_tests = !settings.run_benchmarks || options.present(OptionId::Test);
    settings.logfile = options.value(OptionId::Logfile);

    // Both cannot hold at once, and rejecting the pair here means the choice below never has to
    // rank them.
    if (include_ignored && only_ignored) {
        return Rejected{"the options --include-ignored and --ignored are mutually exclusive"};
    }
    settings.ignored_mode = include_ignored ? IgnoredMode::Include
                            : only_ignored  ? IgnoredMode::Only
                                            : IgnoredMode::Normal;
    settings.filters = options.free_arguments();

    // The variable can only switch capturing off. TEST_NOCAPTURE=0 does not undo the option,
    // because it is not read when either spelling is given.
    if (options.present(OptionId::NoCapture) || options.present(OptionId::NoCaptureHidden)) {
        settings.no_capture = true;
    } else {
        settings.no_capture = env_flag("TEST_NOCAPTURE");
    }

    if (auto rejection = read_test_threads(options, settings))
        return *rejection;
    if (auto rejection = read_color(options, settings))
        return *rejection;
    if (auto rejection = read_format(options, unlocked, settings))
        return *rejection;
    settings.show_output = options.present(OptionId::ShowOutput);
    return settings;
}

// Includes the program name at index 0, so the number in the message counts from there.
std::optional<std::size_t> first_invalid_argument(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!text::is_valid_utf8(arguments[i]))
            return i;
    }
    return std::nullopt;
}

}  // namespace

ParseOutcome parse_settings(const std::vector<std::string>& arguments) {
    // Must precede read_command_line, which relies on valid UTF-8 when it cuts an unknown letter
    // out of an argument. The lossy decoding lets the message show the offending text anyway.
    if (const auto index = first_invalid_argument(arguments)) {
        return Rejected{
            fmt::format("argument {} is not valid Unicode: {}", *index,
                        failure::debug_text(text::decode_utf8_lossy(arguments[*index])))};
    }

    auto grammar = read_command_line(arguments);
    if (auto* error = std::get_if<GrammarError>(&grammar))
        return Rejected{std::move(error->text)};
    const ParsedOptions& options = std::get<ParsedOptions>(grammar);

    // Help needs a sound grammar but no sound values: `--help --color=blue` shows the help, while
    // `--help --bogus` is rejected above. No environment setting has been read yet, so a bad one
    // cannot prevent the help.
    if (options.present(OptionId::Help)) {
        const auto written =
            platform::write_stdout(help_text(arguments.empty() ? nullptr : &arguments.front()));
        // Help that never arrived must not end as a success.
        if (!written)
            FAIL("failed printing to stdout: {}", failure::display_io_error(written.error()));
        return HelpShown{};
    }

    auto derived = derive_settings(options);
    if (auto* rejection = std::get_if<Rejected>(&derived))
        return std::move(*rejection);
    RunSettings& settings = std::get<RunSettings>(derived);
    // Reached only once every check has passed, so a rejected command line does not print the
    // warning.
    if (settings.logfile) {
        // Best effort like every warning: a closed error stream must not stop the run. No
        // line break after it, on purpose: the deprecation line has always ended this way,
        // and scripts that read standard error may depend on it.
        (void)platform::write_stderr("warning: `--logfile` is deprecated");
    }
    return Parsed{std::move(settings)};
}

// `always` and `never` decide alone. For `auto` each condition must hold: output is captured,
// NO_COLOR is unset or empty, and standard output is a terminal.
bool color_enabled(const RunSettings& settings) {
    switch (settings.color) {
        case ColorMode::Always:
            return true;
        case ColorMode::Never:
            return false;
        case ColorMode::Auto:
            break;
    }
    return !settings.no_capture && !env_no_color() && platform::stdout_is_terminal();
}

// Picks the pair for the kind of test, as env_time_options left it. The switch has no default, so
// a kind without a case of its own ends up with the fixed 60 and 120 seconds.
TimeThreshold time_threshold_for(TestKind kind, const TimeOptions& options) {
    switch (kind) {
        case TestKind::Unit:
            return options.unit;
        case TestKind::Integration:
            return options.integration;
        case TestKind::Doc:
            return options.doc;
        case TestKind::Unknown:
            break;
    }
    // Tests of unknown kind have no threshold of their own.
    return {std::chrono::seconds(60), std::chrono::seconds(120)};
}

// Tries the option, then TEST_THREADS, then the processor count. The variable is not read when the
// option was given, so a bad value in it is fatal only when it would be used.
std::size_t effective_threads(const RunSettings& settings) {
    if (settings.test_threads)
        return *settings.test_threads;
    if (const auto from_environment = env_test_threads())
        return *from_environment;
    const unsigned processors = platform::logical_processor_count();
    // A count of 0 becomes 1. As the option and the variable both refuse 0, settings from
    // parse_settings always lead to at least one thread.
    return processors == 0 ? 1 : processors;
}

}  // namespace runner
