#pragma once
// A colour terminal driven by a terminal description: colours are escape sequences in the
// byte stream.

#include <memory>

#include "runner/terminal/report_output.hpp"
#include "runner/terminal/terminfo.hpp"

namespace runner {

std::unique_ptr<ColorTerminal> make_terminfo_terminal(std::unique_ptr<ByteSink> sink,
                                                      TermInfo description);

}  // namespace runner
