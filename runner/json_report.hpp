#pragma once
// The JSON-lines report: one object per run event or listing step, each on its own line.

#include <memory>

#include "runner/console_out.hpp"
#include "runner/events.hpp"

namespace runner {

class JsonReporter final : public Reporter {
  public:
    explicit JsonReporter(std::unique_ptr<ConsoleOut> out) : out_(std::move(out)) {}

    IoResult<void> begin_listing() override;
    IoResult<void> list_entry(const TestDescriptor& test, std::string_view entry_word) override;
    IoResult<void> end_listing(const ListingCounts& counts) override;

    IoResult<void> begin_run(std::size_t test_count, std::optional<std::uint64_t> seed) override;
    IoResult<void> test_started(const TestDescriptor& test) override;
    IoResult<void> test_running_long(const TestDescriptor& test) override;
    IoResult<void> test_finished(const FinishedTest& test, const RunTally& tally) override;
    IoResult<bool> end_run(const RunTally& tally) override;

  private:
    // One write per line, so a reader never sees half a line.
    IoResult<void> write_line(const std::string& line);

    std::unique_ptr<ConsoleOut> out_;
};

}  // namespace runner
