#include "failure/report_writer.hpp"

#include <memory>
#include <mutex>

#include "failure/report.hpp"

namespace failure {
namespace {

thread_local bool inside_report_writer = false;

// The writer lives behind a shared pointer so a thread can keep using the writer it
// picked while another thread swaps in a new one.
struct WriterSlot {
    std::mutex mutex;
    std::shared_ptr<const ReportWriter> writer =
        std::make_shared<const ReportWriter>(standard_report_writer());
};

WriterSlot& writer_slot() {
    static auto* slot = new WriterSlot;  // never destroyed: threads may fail during exit
    return *slot;
}

std::shared_ptr<const ReportWriter> current_writer() {
    WriterSlot& slot = writer_slot();
    std::lock_guard guard(slot.mutex);
    return slot.writer;
}

class InsideReportWriter {
  public:
    InsideReportWriter() { inside_report_writer = true; }
    ~InsideReportWriter() { inside_report_writer = false; }
    InsideReportWriter(const InsideReportWriter&) = delete;
    InsideReportWriter& operator=(const InsideReportWriter&) = delete;
};

}  // namespace

ReportWriter standard_report_writer() {
    return [](const AssertionFailure& failure, const ReportContext&) {
        write_failure_report(failure);
    };
}

ReportWriter set_report_writer(ReportWriter writer) {
    if (!writer)
        writer = standard_report_writer();
    auto replacement = std::make_shared<const ReportWriter>(std::move(writer));
    WriterSlot& slot = writer_slot();
    std::lock_guard guard(slot.mutex);
    std::swap(slot.writer, replacement);
    return *replacement;
}

void dispatch_report(const AssertionFailure& failure, const ReportContext& context) {
    const auto writer = current_writer();
    InsideReportWriter inside;
    (*writer)(failure, context);
}

bool is_writing_report() {
    return inside_report_writer;
}

}  // namespace failure
