/*
 * Writes one failure report, a header and then a backtrace or a note, to the thread's capture
 * buffer or else to standard error. ReportTarget takes the buffer out of the thread's slot for the
 * length of the report and puts it back afterwards. A process-wide lock keeps reports from
 * different threads from mixing, and one atomic flag, shared by all threads, limits the note to a
 * single appearance.
 */
#include "failure/report.hpp"

#include <fmt/format.h>

#include <atomic>
#include <mutex>

#include "capture/capture.hpp"
#include "failure/backtrace_form.hpp"
#include "failure/thread_name.hpp"
#include "platform/stdio/stdio.hpp"
#include "platform/threads/thread_info.hpp"

namespace failure {
namespace {

constexpr std::size_t SCRATCH_SIZE = 512;
constexpr std::size_t FULL_BACKTRACE_FRAMES = 256;
constexpr std::string_view BACKTRACE_NOTE =
    "note: run with `TEST_BACKTRACE=1` environment variable to display a backtrace\n";

std::atomic<bool> note_pending{true};

std::mutex& report_lock() {
    static auto* lock = new std::mutex;  // never destroyed: threads may report during exit
    return *lock;
}

// Where one report goes: the thread's capture buffer, held locked, or standard error.
// A standard error that cannot be written drops the rest of the report.
class ReportTarget {
  public:
    // With the slot emptied, output made by this thread during the report does not go looking for
    // a buffer whose lock the thread already holds.
    ReportTarget() : buffer_(capture::set_capture(nullptr)) {
        if (buffer_)
            buffer_lock_ = buffer_->lock();
    }
    ~ReportTarget() {
        // Unlock while buffer_ still owns the buffer; once the handle is moved away, nothing here
        // keeps the mutex alive.
        if (buffer_lock_.owns_lock())
            buffer_lock_.unlock();
        capture::set_capture(std::move(buffer_));
    }
    ReportTarget(const ReportTarget&) = delete;
    ReportTarget& operator=(const ReportTarget&) = delete;

    void write(std::string_view bytes) {
        if (buffer_) {
            buffer_->append_locked(bytes);
        } else if (!stderr_failed_) {
            // The failure is remembered, so later pieces are skipped and no report resumes after a
            // gap.
            stderr_failed_ = !platform::write_stderr(bytes).ok();
        }
    }

  private:
    capture::CaptureHandle buffer_;
    std::unique_lock<std::mutex> buffer_lock_;
    bool stderr_failed_ = false;
};

void write_header(ReportTarget& target, const AssertionFailure& failure) {
    const std::string name = current_thread_name();
    const std::uint64_t id = platform::current_thread_id();
    const std::string location = failure.location().display();
    char scratch[SCRATCH_SIZE];
    // format_to_n stores at most 512 bytes but returns the full length needed. A size of 512 still
    // fits and goes out in one write; 513 means the text was cut, so the scratch copy is ignored.
    const auto result =
        fmt::format_to_n(scratch, sizeof scratch, "\nthread '{}' ({}) panicked at {}:\n{}\n", name,
                         id, location, failure.message());
    if (result.size <= sizeof scratch) {
        target.write(std::string_view(scratch, result.size));
        return;
    }
    // These pieces must spell the same text as the format string above.
    target.write("\nthread '");
    target.write(name);
    target.write(fmt::format("' ({}) panicked at ", id));
    target.write(location);
    target.write(":\n");
    target.write(failure.message());
    target.write("\n");
}

void write_backtrace_part(ReportTarget& target, BacktraceMode mode) {
    if (mode == BacktraceMode::Off) {
        // exchange returns true to the first caller only, even if its note lands in a capture
        // buffer.
        if (note_pending.exchange(false, std::memory_order_acq_rel))
            target.write(BACKTRACE_NOTE);
        return;
    }
    auto frames = platform::capture_backtrace(mode == BacktraceMode::Short ? SHORT_BACKTRACE_FRAMES
                                                                           : FULL_BACKTRACE_FRAMES);
    if (mode == BacktraceMode::Short)
        frames = trim_short_backtrace(std::move(frames));
    target.write(format_backtrace(frames, mode));
}

}  // namespace

void write_failure_report(const AssertionFailure& failure) {
    // From depth 2 on the backtrace is full, even with TEST_BACKTRACE unset.
    const BacktraceMode mode = failure_depth() >= 2 ? BacktraceMode::Full : backtrace_mode();
    // The buffer's lock is taken before the report lock and released after it; code that needs
    // both must keep this order to avoid deadlock.
    ReportTarget target;
    std::lock_guard guard(report_lock());
    write_header(target, failure);
    write_backtrace_part(target, mode);
}

}  // namespace failure
