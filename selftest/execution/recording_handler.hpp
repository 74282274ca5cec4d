#pragma once
// An event handler that records what execute_run hands it, for the engine's own tests.

#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runner/engine/execution.hpp"

namespace selftest {

std::string outcome_text(const runner::TestOutcome& outcome);

class RecordingHandler {
  public:
    // One line per event: "filtered_out 0", "plan 3", "started a", "long a",
    // "finished a Ok".
    std::vector<std::string> lines;
    std::vector<runner::FinishedTest> finished;
    // Set when an event came from a thread other than the one that made the handler.
    bool called_off_thread = false;
    // Make the handler fail at this event (0-based), as a report whose write failed.
    std::optional<std::size_t> fail_at_event;

    runner::EventHandler handler();
    // Lines of one kind ("started", "finished", "long").
    std::vector<std::string> lines_of(const std::string& kind) const;

  private:
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace selftest
