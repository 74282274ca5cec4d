#pragma once
// Failure reports written straight to standard error (--no-capture) on GitHub Actions.

#include <memory>

#include "failure/report_writer.hpp"

namespace runner::github_actions {

// While it lives, a failure report that goes to standard error (the failing thread captures
// nothing) stands between "::stop-commands::TOKEN" and "::TOKEN::", a fresh unguessable
// token each time, so that what a report quotes of the tool's output is never read as a
// workflow command. Made before tests start; puts the writer it replaced back when it ends.
class UncapturedReportGuard {
  public:
    UncapturedReportGuard();
    ~UncapturedReportGuard();
    UncapturedReportGuard(const UncapturedReportGuard&) = delete;
    UncapturedReportGuard& operator=(const UncapturedReportGuard&) = delete;

  private:
    std::shared_ptr<failure::ReportWriter> replaced_;
};

}  // namespace runner::github_actions
