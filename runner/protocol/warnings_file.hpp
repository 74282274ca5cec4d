#pragma once
// Warnings a test driver collects beside standard error (TEST_WARNINGS_OUTPUT_FILE).

#include <optional>
#include <string>
#include <string_view>

namespace runner {

// Names the file warnings are appended to. Set once, before any test starts.
void set_warnings_file(std::optional<std::string> path);

// Writes the warning (a whole line, its line break included) to standard error and
// appends it to the warnings file when there is one. Never fails: a warning that cannot
// be written is not worth ending a run for.
void write_warning(std::string_view line) noexcept;

// Appends the warning to the warnings file only: for what standard error has already
// shown, or what a run outside a test driver has never printed.
void append_to_warnings_file(std::string_view line) noexcept;

}  // namespace runner
