// A program whose exit clean-up gets stuck. It takes the requests to end, then leaves the
// file "ready" in the directory EXIT_CLEANUP_RECORDS and waits; its one clean-up action
// leaves the file "cleaning" there and then does not return for twenty seconds. A second
// request during that time must end the process at once, as that request would.
//
// With the argument "hung", the action stands for the removal of a home on a file system
// that no longer answers: it never returns (ten minutes), and the clean-up of a request may
// take one second; the process must then end with the request's status all the same, naming
// the home, "hung-home", on standard error.

#include <chrono>
#include <string>
#include <thread>

#include "platform/exit/exit_cleanup.hpp"
#include "platform/exit/exit_signals.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"

int main(int argc, char** argv) {
    const auto records = platform::env_var("EXIT_CLEANUP_RECORDS");
    if (!records)
        return 2;
    const bool hung = argc == 2 && std::string(argv[1]) == "hung";
#ifndef _WIN32
    if (hung)
        platform::end_cleanly_on_exit_signals(std::chrono::seconds(1));
#endif
    platform::end_cleanly_on_exit_signals();
    const auto stuck_for = hung ? std::chrono::seconds(600) : std::chrono::seconds(20);
    platform::ExitCleanup stuck(
        platform::CleanupStage::RemoveFiles,
        [dir = *records, stuck_for] {
            (void)platform::write_file(platform::join_path(dir, "cleaning"), "");
            std::this_thread::sleep_for(stuck_for);
        },
        hung ? "hung-home" : "");
    if (!platform::write_file(platform::join_path(*records, "ready"), "").ok())
        return 2;
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
}
