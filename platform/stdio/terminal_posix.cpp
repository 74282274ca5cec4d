/*
 * Answers from isatty alone; console attributes do not exist here, so reading gives nothing and
 * setting does nothing.
 */
#include <unistd.h>

#include "platform/stdio/terminal.hpp"

namespace platform {

bool stdout_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

std::optional<unsigned short> console_text_attributes() {
    return std::nullopt;
}

void set_console_text_attribute(unsigned short) {}

bool console_colors_are_attributes() {
    return false;
}

}  // namespace platform
