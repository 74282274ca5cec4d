/*
 * Sends each run event to two reporters, first_ and then second_, so that one run feeds two
 * reports. If first_ returns an error, the call ends there: second_ does not see that event and
 * the caller gets the error. Listing calls go to first_ alone, and the verdict of the run is also
 * first_'s.
 */
#include <utility>

#include "runner/report/reporters.hpp"

namespace runner {
namespace {

class TeeReporter final : public Reporter {
  public:
    TeeReporter(std::unique_ptr<Reporter> first, std::unique_ptr<Reporter> second)
        : first_(std::move(first)), second_(std::move(second)) {}

    IoResult<void> begin_listing() override { return first_->begin_listing(); }
    IoResult<void> list_entry(const TestDescriptor& test, std::string_view word) override {
        return first_->list_entry(test, word);
    }
    IoResult<void> end_listing(const ListingCounts& counts) override {
        return first_->end_listing(counts);
    }

    IoResult<void> begin_run(std::size_t count, std::optional<std::uint64_t> seed) override {
        PLATFORM_TRY(first_->begin_run(count, seed));
        return second_->begin_run(count, seed);
    }
    IoResult<void> test_started(const TestDescriptor& test) override {
        PLATFORM_TRY(first_->test_started(test));
        return second_->test_started(test);
    }
    IoResult<void> test_running_long(const TestDescriptor& test) override {
        PLATFORM_TRY(first_->test_running_long(test));
        return second_->test_running_long(test);
    }
    IoResult<void> test_finished(const FinishedTest& test, const RunTally& tally) override {
        PLATFORM_TRY(first_->test_finished(test, tally));
        return second_->test_finished(test, tally);
    }
    IoResult<bool> end_run(const RunTally& tally) override {
        // The verdict of second_ is dropped, but its error is not: when first_ reports true and
        // second_ then fails to finish its report, the caller gets the error instead of true.
        PLATFORM_TRY_ASSIGN(const bool passed, first_->end_run(tally));
        PLATFORM_TRY(second_->end_run(tally));
        return passed;
    }

  private:
    std::unique_ptr<Reporter> first_;
    std::unique_ptr<Reporter> second_;
};

}  // namespace

std::unique_ptr<Reporter> make_tee_reporter(std::unique_ptr<Reporter> first,
                                            std::unique_ptr<Reporter> second) {
    return std::make_unique<TeeReporter>(std::move(first), std::move(second));
}

}  // namespace runner
