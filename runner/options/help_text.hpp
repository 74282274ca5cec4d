#pragma once
// The text --help prints.

#include <span>
#include <string>
#include <string_view>

namespace runner {

// The whole help text; `program` is the first argument as received, or nothing when the
// process received no arguments at all.
std::string help_text(const std::string* program);

// One option row of the help: the option column, then the description wrapped to the
// description column.
std::string help_row(std::string_view option_column, std::span<const std::string_view> description);

}  // namespace runner
