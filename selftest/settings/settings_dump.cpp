/*
 * Turns a parse result into text that tests can compare. dump_outcome picks the form for the
 * alternative held and uses dump_settings for accepted command lines, which writes one line per
 * setting with the help of the small formatters above it. The text is part of the tests'
 * expectations: golden files and searches for single lines depend on its labels, order and
 * spacing.
 */
#include "settings_dump.hpp"

#include <fmt/format.h>

namespace settings_test {

namespace {

// Items are quoted so that empty ones stay visible: "a" and an empty string give ["a", ""], and an
// empty list gives []. Quotes inside an item are not escaped.
std::string list(const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += fmt::format("{}\"{}\"", i == 0 ? "" : ", ", items[i]);
    }
    return text + "]";
}

template <typename T>
std::string optional_form(const std::optional<T>& value) {
    return value ? fmt::format("{}", *value) : "none";
}

// The name_of overloads have no default case, so compilers that check switches over enums can
// point out a new enumerator. The "?" is reached only for a value without a case.
const char* name_of(runner::IgnoredMode mode) {
    switch (mode) {
        case runner::IgnoredMode::Normal:
            return "Normal";
        case runner::IgnoredMode::Include:
            return "Include";
        case runner::IgnoredMode::Only:
            return "Only";
    }
    return "?";
}

const char* name_of(runner::ReportFormat format) {
    switch (format) {
        case runner::ReportFormat::Pretty:
            return "Pretty";
        case runner::ReportFormat::Terse:
            return "Terse";
        case runner::ReportFormat::Json:
            return "Json";
        case runner::ReportFormat::Junit:
            return "Junit";
    }
    return "?";
}

const char* name_of(runner::ColorMode mode) {
    switch (mode) {
        case runner::ColorMode::Auto:
            return "Auto";
        case runner::ColorMode::Always:
            return "Always";
        case runner::ColorMode::Never:
            return "Never";
    }
    return "?";
}

// Divides the raw counts by a million to get milliseconds, so a count of 200,000,000 prints as
// 200ms. The division drops any fraction of a millisecond.
std::string threshold(const runner::TimeThreshold& t) {
    return fmt::format("{}ms,{}ms", t.warn.count() / 1'000'000, t.critical.count() / 1'000'000);
}

std::string time_options(const std::optional<runner::TimeOptions>& options) {
    if (!options)
        return "none";
    return fmt::format("error_on_excess={} unit={} integration={} doc={}", options->error_on_excess,
                       threshold(options->unit), threshold(options->integration),
                       threshold(options->doc));
}

}  // namespace

// A new setting needs a line here to be covered by the golden files, and those files must then be
// updated too.
std::string dump_settings(const runner::RunSettings& s) {
    std::string text;
    text += fmt::format("  list: {}\n", s.list);
    text += fmt::format("  filters: {}\n", list(s.filters));
    text += fmt::format("  exact: {}\n", s.exact);
    text += fmt::format("  skip: {}\n", list(s.skip));
    text += fmt::format("  ignored_mode: {}\n", name_of(s.ignored_mode));
    text += fmt::format("  exclude_should_panic: {}\n", s.exclude_should_panic);
    text += fmt::format("  run_benchmarks: {}\n", s.run_benchmarks);
    text += fmt::format("  run_tests: {}\n", s.run_tests);
    text += fmt::format("  format: {}\n", name_of(s.format));
    text += fmt::format("  color: {}\n", name_of(s.color));
    text += fmt::format("  no_capture: {}\n", s.no_capture);
    text += fmt::format("  show_output: {}\n", s.show_output);
    text += fmt::format("  test_threads: {}\n", optional_form(s.test_threads));
    text += fmt::format("  shuffle: {}\n", s.shuffle);
    text += fmt::format("  shuffle_seed: {}\n", optional_form(s.shuffle_seed));
    text += fmt::format("  time_options: {}\n", time_options(s.time_options));
    text += fmt::format("  fail_fast: {}\n", s.fail_fast);
    text += fmt::format("  force_run_in_process: {}\n", s.force_run_in_process);
    text += fmt::format("  logfile: {}\n", optional_form(s.logfile));
    return text;
}

std::string dump_outcome(const runner::ParseOutcome& outcome) {
    if (const auto* parsed = std::get_if<runner::Parsed>(&outcome)) {
        return "Parsed\n" + dump_settings(parsed->settings);
    }
    if (std::holds_alternative<runner::HelpShown>(outcome))
        return "HelpShown\n";
    // By now only Rejected is expected; std::get throws if the variant holds something else. As in
    // the other branches, the text ends with a line break, so the next transcript entry starts on
    // its own line.
    return "Rejected: " + std::get<runner::Rejected>(outcome).text + "\n";
}

}  // namespace settings_test
