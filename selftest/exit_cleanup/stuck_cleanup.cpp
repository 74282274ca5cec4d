// A program whose exit clean-up gets stuck. It takes the requests to end, then leaves the
// file "ready" in the directory EXIT_CLEANUP_RECORDS and waits; its one clean-up action
// leaves the file "cleaning" there and then does not return for twenty seconds. A second
// request during that time must end the process at once, as that request would.

#include <chrono>
#include <string>
#include <thread>

#include "platform/exit/exit_cleanup.hpp"
#include "platform/exit/exit_signals.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"

int main() {
    const auto records = platform::env_var("EXIT_CLEANUP_RECORDS");
    if (!records)
        return 2;
    platform::end_cleanly_on_exit_signals();
    platform::ExitCleanup stuck(platform::CleanupStage::RemoveFiles, [dir = *records] {
        (void)platform::write_file(platform::join_path(dir, "cleaning"), "");
        std::this_thread::sleep_for(std::chrono::seconds(20));
    });
    if (!platform::write_file(platform::join_path(*records, "ready"), "").ok())
        return 2;
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
}
