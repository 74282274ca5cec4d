#pragma once
// The annotation a finished test gets on GitHub Actions, if any.

#include <optional>
#include <string>
#include <string_view>

#include "runner/events.hpp"
#include "runner/github_actions/workflow_commands.hpp"
#include "runner/options/settings.hpp"

namespace runner::github_actions {

// A check's file as an annotation names it: with '/' separators, and relative to the
// workspace (GITHUB_WORKSPACE) when it is an absolute path inside it. A relative file is
// already relative to the project's root, which the build recorded it against.
std::string annotation_file(std::string_view check_file,
                            const std::optional<std::string>& workspace);

// An error for a failed test, at its failed check when one raised the failure; a warning for
// a time-limit failure (--ensure-time) and for a passing test whose reported time reached its
// warning time; nothing for the rest.
std::optional<Annotation> annotation_for(const FinishedTest& test,
                                         const std::optional<TimeOptions>& time_options,
                                         const std::optional<std::string>& workspace);

}  // namespace runner::github_actions
