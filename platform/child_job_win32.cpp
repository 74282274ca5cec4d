/*
 * Puts child processes into a Windows job object that ends them when its last handle closes;
 * create() sets that limit before a process can be assigned, and terminate() or the EndChildren
 * clean-up ends them sooner.
 */
#include "platform/child_job_win32.hpp"

namespace platform::detail {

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

// `job` is copied into job_, not moved, since the lambda captures it too: its own reference keeps
// the handle open for as long as the clean-up may run.
ChildJob::ChildJob(std::shared_ptr<OwnedHandle> job)
    : job_(job),
      cleanup_(CleanupStage::EndChildren, [job] { ::TerminateJobObject(job->get(), 1); }) {}

IoResult<void> ChildJob::assign(HANDLE process) const {
    if (!::AssignProcessToJobObject(job_->get(), process))
        return IoError::last_os_error();
    return {};
}

void ChildJob::terminate() const {
    ::TerminateJobObject(job_->get(), 1);
}

}  // namespace platform::detail
