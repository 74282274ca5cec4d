#pragma once
// A program's whole result as one text for golden files, with what varies between runs
// (times, thread ids, benchmark figures, completion order, path separators) normalised.

#include <string>
#include <vector>

#include "platform/child/run_child.hpp"

namespace selftest {

enum class Order { AsWritten, Completion };

// "status: N\n--- stdout\n...--- stderr\n..." with the varying parts replaced by markers;
// an abort (a signal on POSIX, the fail-fast status on Windows) shows as "abnormal end".
// With Order::Completion, each run of consecutive "test " lines of standard output is
// sorted, since in multi-threaded runs those lines come in completion order. The path of
// the program, which the help text shows, becomes "<program>".
std::string normalised_result(const platform::ChildOutput& output, Order order,
                              const std::string& program);

std::string normalise_text(const std::string& text);

}  // namespace selftest
