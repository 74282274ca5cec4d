// Starts the stand-in in its hang mode without a time limit, waits until it hangs, then
// runs the process's exit clean-up as the exit paths do, and prints how the run ended and
// whether a child still starts afterwards.

#include <chrono>
#include <string>
#include <thread>

#include "platform/child/run_child.hpp"
#include "platform/exit/exit_cleanup.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/stdio/stdio.hpp"
#include "standin/hostile.hpp"
#include "tests/home_fixture.hpp"
#include "tests/hook_invocation.hpp"

int main() {
    auto home = suite::TempHome::create();
    if (!home.ok())
        return 2;
    const std::string mark = platform::join_path(home.value().path(), standin::HANGING_MARK);
    const platform::ChildCommand command = suite::hook_check_command(
        suite::locate_tool(), home.value().path(), "{}", {{"ZORBEL_STANDIN_FAULT", "hang"}});

    platform::IoResult<platform::ChildOutput> result =
        platform::IoError::from_kind(platform::ErrorKind::Other);
    std::thread runner([&] { result = platform::run_child(command); });
    // Bounded, so a stand-in that never hangs fails this probe instead of blocking it.
    for (int tries = 0; tries < 600 && !platform::path_exists(mark); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool hanging = platform::path_exists(mark);
    platform::run_exit_cleanups();
    runner.join();
    // Once the clean-up has begun, no child starts.
    const auto late = platform::run_child(command);
    const std::string late_start = late.ok() ? "yes" : "no (" + late.error().text() + ")";

    if (!result.ok()) {
        (void)platform::write_stdout("run failed\n");
        return 1;
    }
    const platform::ExitStatus& status = result.value().status;
    const std::string ended = status.signal
                                  ? platform::signal_name(*status.signal)
                                  : "exit code " + std::to_string(status.code.value_or(0));
    (void)platform::write_stdout(std::string("hanging before the clean-up: ") +
                                 (hanging ? "yes" : "no") + "\nended by: " + ended +
                                 "\nstarted after the clean-up: " + late_start + "\n");
    return 0;
}
