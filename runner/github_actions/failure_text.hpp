#pragma once
// A failed test's failure as the annotations and the job summary show it.

#include <cstddef>
#include <string>
#include <string_view>

#include "runner/events.hpp"

namespace runner::github_actions {

// Bytes of a failure's message an annotation or the summary shows, as many as a failure
// message shows of one stream of the tool's output.
inline constexpr std::size_t SHOWN_MESSAGE_BYTES = 16384;

// The failure's message: decoded as UTF-8 (invalid bytes as U+FFFD), at most `limit` bytes,
// cut before the character that would pass it, then "[... N more bytes]"; control
// characters shown as the console reports show them.
std::string shown_message(std::string_view message, std::size_t limit = SHOWN_MESSAGE_BYTES);

// The first line of a shown message, at most `limit` bytes, "…" added when cut.
std::string first_line(std::string_view shown, std::size_t limit);

// What a failed test's failure said: its check's message, the runner's message, or, when
// neither is known (a failed benchmark), its captured output. Not bounded.
std::string failure_message(const FinishedTest& test);

}  // namespace runner::github_actions
