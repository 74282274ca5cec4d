#pragma once
// A report destination that is a file holding everything written so far: each flush
// replaces the file with the whole text, so a reader never finds a piece of it.

#include <memory>
#include <string>

#include "runner/terminal/report_output.hpp"

namespace runner {

// Nothing is created before the first flush.
std::unique_ptr<ByteSink> make_whole_file_sink(std::string path);

}  // namespace runner
