#include "runner/github_actions/uncaptured_report_guard.hpp"

#include <mutex>

#include "capture/capture.hpp"
#include "platform/stdio/stdio.hpp"
#include "runner/github_actions/workflow_commands.hpp"

namespace runner::github_actions {
namespace {

// Keeps one report's guard lines and the report together: a second report between them
// would end up outside its own.
std::mutex& guard_lock() {
    static auto* lock = new std::mutex;  // never destroyed: threads may report during exit
    return *lock;
}

}  // namespace

UncapturedReportGuard::UncapturedReportGuard()
    : replaced_(std::make_shared<failure::ReportWriter>()) {
    *replaced_ =
        failure::set_report_writer([replaced = replaced_](const failure::AssertionFailure& raised,
                                                          const failure::ReportContext& context) {
            if (capture::current_capture()) {
                (*replaced)(raised, context);
                return;
            }
            std::lock_guard lock(guard_lock());
            const auto token = unguessable_token();
            if (!token) {
                (void)platform::write_stderr(
                    "\nnote: a failure report is not shown: without a secure random source it "
                    "cannot be kept from being read as workflow commands\n");
                return;
            }
            (void)platform::write_stderr(stop_commands(*token));
            (*replaced)(raised, context);
            (void)platform::write_stderr(resume_commands(*token));
        });
}

UncapturedReportGuard::~UncapturedReportGuard() {
    // A copy: a thread that picked this guard before it ended still calls the writer it held.
    failure::set_report_writer(*replaced_);
}

}  // namespace runner::github_actions
