#pragma once
// Lines around each block of captured output in the console reports, for a CI log that reads
// them: a fold for a failed test's output, and a guard that keeps the log from acting on what
// the output holds. The reports write none without one.

#include <optional>
#include <string>
#include <string_view>

namespace runner {

struct FramedBlock {
    std::string before;  // whole lines before "---- name stdout ----"
    std::string after;   // whole lines after the output, which ends with a line feed
    // When the output cannot be shown safely: the line shown in its place.
    std::optional<std::string> output_instead;
};

class OutputBlockFrame {
  public:
    virtual ~OutputBlockFrame() = default;
    // The frame of test `name`'s block; `failed` when it is a failed test's.
    virtual FramedBlock frame(std::string_view name, bool failed) = 0;
};

}  // namespace runner
