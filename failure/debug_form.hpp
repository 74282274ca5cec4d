#pragma once
// Display and debug renderings of the values failure texts show.

#include <optional>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"
#include "platform/process.hpp"

namespace failure {

// "\"a\\tb\"": quoted, with escapes for control, format, separator, unassigned and
// grapheme-extending characters.
std::string debug_text(std::string_view text);
// None, or Some(<debug form of the text>).
std::string debug_optional(const std::optional<std::string>& value);
// ExitStatus(ExitStatus(1))
std::string debug_exit_status(const platform::ExitStatus& status);
// The I/O error record: Os { code: .., kind: .., message: ".." } and the other shapes.
std::string debug_io_error(const platform::IoError& error);
// "<system message> (os error N)" and the other shapes' plain forms.
std::string display_io_error(const platform::IoError& error);

}  // namespace failure
