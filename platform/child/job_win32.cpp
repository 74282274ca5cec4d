#include "platform/child/job_win32.hpp"

#include <chrono>

namespace platform::detail {
namespace {

// How long the job's processes are given to finish ending once terminated.
constexpr auto ENDING_BOUND = std::chrono::seconds(5);

// TerminateJobObject only starts the ending: until a process has ended it still holds its
// open files and directories, which keeps its home from being removed. So this waits, within
// a bound, until no process is left in the job.
void end_job_processes(HANDLE job) {
    ::TerminateJobObject(job, 1);
    const auto until = std::chrono::steady_clock::now() + ENDING_BOUND;
    for (;;) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info,
                                         sizeof info, nullptr))
            return;
        if (info.ActiveProcesses == 0 || std::chrono::steady_clock::now() >= until)
            return;
        ::Sleep(2);
    }
}

}  // namespace

IoResult<ChildJob> ChildJob::create() {
    auto job = std::make_shared<OwnedHandle>(::CreateJobObjectW(nullptr, nullptr));
    if (job->get() == nullptr)
        return IoError::last_os_error();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job->get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits))
        return IoError::last_os_error();
    return ChildJob(std::move(job));
}

ChildJob::ChildJob(std::shared_ptr<OwnedHandle> job)
    : job_(job), cleanup_(CleanupStage::EndChildren, [job] { end_job_processes(job->get()); }) {}

IoResult<void> ChildJob::assign(HANDLE process) const {
    if (!::AssignProcessToJobObject(job_->get(), process))
        return IoError::last_os_error();
    return {};
}

void ChildJob::terminate() const {
    end_job_processes(job_->get());
}

}  // namespace platform::detail
