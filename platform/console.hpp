#pragma once
// Facts about the console behind standard output, and Windows console colours.

#include <optional>

namespace platform {

// Standard output is an interactive terminal: a tty; on Windows a console, or a pipe of an
// MSYS or Cygwin pseudo-terminal.
bool stdout_is_terminal();

// Windows console text attributes of standard output (nothing elsewhere, or when standard
// output is not a console).
std::optional<unsigned short> console_text_attributes();
// Sets the text attribute of the standard-output handle; failures are ignored.
void set_console_text_attribute(unsigned short attribute);

}  // namespace platform
