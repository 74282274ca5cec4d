#pragma once
// Display and debug renderings of the values failure texts show.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/child/run_child.hpp"
#include "platform/errors/io_error.hpp"

namespace failure {

// "\"a\\tb\"": quoted, with escapes for control, format, separator, unassigned and
// grapheme-extending characters. Ill-formed UTF-8 is decoded lossily first.
std::string debug_text(std::string_view text);
// None, or Some(<debug form of the text>).
std::string debug_optional(const std::optional<std::string>& value);
// ExitStatus(ExitStatus(1))
std::string debug_exit_status(const platform::ExitStatus& status);
// The I/O error record: Os { code: .., kind: .., message: ".." } and the other shapes.
std::string debug_io_error(const platform::IoError& error);
// "<system message> (os error N)" and the other shapes' plain forms.
std::string display_io_error(const platform::IoError& error);

// One named field of a record: its name and the debug form of its value.
using DebugField = std::pair<std::string_view, std::string>;

// A record with named fields, "Name { a: 1, b: \"x\" }"; with no fields, "Name" alone.
std::string debug_record(std::string_view name, std::initializer_list<DebugField> fields);
// A record with one unnamed field, "Name(<field>)".
std::string debug_record_unnamed(std::string_view name, std::string_view field_debug);

}  // namespace failure
