#pragma once
// A colour terminal driven by Windows console text attributes: colour is a state of the
// console, not bytes in the stream.

#include <functional>
#include <memory>
#include <optional>

#include "runner/terminal/report_output.hpp"

namespace runner {

// The console facts the terminal needs; the product uses the real console of standard
// output, tests a recording stand-in.
struct ConsoleAttributeAccess {
    // The current text attributes, or nothing when there is no console to ask.
    std::function<std::optional<unsigned short>()> query;
    // Sets the text attributes; failures are ignored.
    std::function<void(unsigned short)> set;

    static ConsoleAttributeAccess of_stdout();
};

// Console attribute bits of a colour number, and back.
unsigned short console_bits_of_color(unsigned color);
unsigned color_of_console_bits(unsigned short bits);

std::unique_ptr<ColorTerminal> make_windows_console_terminal(std::unique_ptr<ByteSink> sink,
                                                             ConsoleAttributeAccess console);

}  // namespace runner
