#pragma once
// Facts about the terminal behind standard output, and Windows console colours.

#include <optional>
#include <string_view>

namespace platform {

// Standard output is an interactive terminal: a tty; on Windows a console, or a pipe of an
// MSYS or Cygwin pseudo-terminal.
bool stdout_is_terminal();

// Windows console text attributes of standard output (nothing elsewhere, or when standard
// output is not a console).
std::optional<unsigned short> console_text_attributes();
// Sets the text attribute of the standard-output handle; failures are ignored.
void set_console_text_attribute(unsigned short attribute);

// True where terminal colour is a console text attribute rather than bytes (Windows).
bool console_colors_are_attributes();

// The pipe names MSYS and Cygwin terminals give their pseudo-terminals, for example
// \msys-1888ae32e00d56aa-pty0-to-master (the name as the pipe's file name reports it).
bool is_msys_pty_pipe_name(std::string_view name);

}  // namespace platform
