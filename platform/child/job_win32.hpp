#pragma once
// The job object a child and everything it starts belong to (Windows builds only). The job
// ends its processes when its last handle closes, so they end with this process however it
// ends; while it lives it is also registered for ending at the process's exit clean-up.

#include <memory>

#include "platform/errors/io_error.hpp"
#include "platform/exit/exit_cleanup.hpp"
#include "platform/owned_handle_win32.hpp"

namespace platform::detail {

class ChildJob {
  public:
    static IoResult<ChildJob> create();

    // The job itself, for a start that puts the child in it.
    HANDLE handle() const { return job_->get(); }
    IoResult<void> assign(HANDLE process) const;
    // Ends every process in the job, and waits a bounded while until they have ended.
    void terminate() const;

  private:
    explicit ChildJob(std::shared_ptr<OwnedHandle> job);

    // Shared with the clean-up action, which may run on another thread while this object
    // goes away.
    std::shared_ptr<OwnedHandle> job_;
    ExitCleanup cleanup_;
};

}  // namespace platform::detail
