/*
 * Decides which annotation a finished test gets and where it points. A test that failed, with or
 * without a message, becomes an error whose file is rewritten relative to the workspace; other
 * outcomes go to the timing check, which gives a warning or nothing. Paths are compared as text
 * only, after backslashes become slashes, and the disk is not consulted.
 */
#include "runner/github_actions/annotations.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/os.hpp"
#include "runner/github_actions/failure_text.hpp"
#include "runner/report/text_forms.hpp"

namespace runner::github_actions {
namespace {

// Expects separators already turned into '/': "C:/w" is absolute, while "C:\w" and the
// drive-relative "C:w" are not.
bool is_absolute(std::string_view path) {
    if (path.starts_with('/'))
        return true;
    return path.size() >= 3 && path[1] == ':' && path[2] == '/' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

char folded(char c) {
    // Windows paths differ in letter case only by spelling.
    if (platform::is_windows() && c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    return c;
}

// The sizes are compared first because this form of std::equal would otherwise read past the end
// of a shorter b.
bool same_path_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return folded(x) == folded(y);
           });
}

std::string with_slashes(std::string_view path) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::optional<Annotation> time_annotation(const FinishedTest& test,
                                          const std::optional<TimeOptions>& time_options) {
    // Without both the options and a measured time there is nothing to compare, so no warning is
    // made.
    if (!time_options || !test.exec_time)
        return std::nullopt;
    const TimeThreshold threshold = time_threshold_for(test.descriptor.kind, *time_options);
    const std::string took = test_time_form(*test.exec_time);
    if (std::holds_alternative<OutcomeTimeLimitExceeded>(test.outcome)) {
        return Annotation{AnnotationLevel::Warning, std::nullopt, 0,
                          std::string(test.descriptor.name),
                          fmt::format("time limit exceeded: took {}, the limit is {}", took,
                                      test_time_form(threshold.critical))};
    }
    // Only passing tests can be called slow. A time equal to the threshold counts: with a warning
    // time of 1 s and a critical time of 2 s, 1 s names the warning time and 2 s the critical one.
    if (!std::holds_alternative<OutcomeOk>(test.outcome) || *test.exec_time < threshold.warn)
        return std::nullopt;
    const bool critical = *test.exec_time >= threshold.critical;
    return Annotation{AnnotationLevel::Warning, std::nullopt, 0, std::string(test.descriptor.name),
                      fmt::format("slow: took {}, at or over its {} time of {}", took,
                                  critical ? "critical" : "warning",
                                  test_time_form(critical ? threshold.critical : threshold.warn))};
}

}  // namespace

std::string annotation_file(std::string_view check_file,
                            const std::optional<std::string>& workspace) {
    std::string file = with_slashes(check_file);
    if (!workspace || !is_absolute(file))
        return file;
    std::string root = with_slashes(*workspace);
    // Trailing slashes go so that the character after the root in the file's path can be tested as
    // the separator.
    while (root.size() > 1 && root.ends_with('/'))
        root.pop_back();
    // The size test keeps the index in range and leaves at least one character after the
    // separator. With root "/w/proj", "/w/proj/src/a.cpp" becomes "src/a.cpp", but
    // "/w/project/a.cpp" has 'e' where the separator must be and stays whole.
    if (file.size() > root.size() + 1 && file[root.size()] == '/' &&
        same_path_text(std::string_view(file).substr(0, root.size()), root))
        return file.substr(root.size() + 1);
    return file;
}

std::optional<Annotation> annotation_for(const FinishedTest& test,
                                         const std::optional<TimeOptions>& time_options,
                                         const std::optional<std::string>& workspace) {
    const bool failed = std::holds_alternative<OutcomeFailed>(test.outcome) ||
                        std::holds_alternative<OutcomeFailedWithMessage>(test.outcome);
    if (!failed)
        return time_annotation(test, time_options);
    Annotation annotation{AnnotationLevel::Error, std::nullopt, 0,
                          std::string(test.descriptor.name), shown_message(failure_message(test))};
    if (test.failure && !test.failure->check_file.empty()) {
        annotation.file = annotation_file(test.failure->check_file, workspace);
        annotation.line = test.failure->check_line;
    }
    return annotation;
}

}  // namespace runner::github_actions
