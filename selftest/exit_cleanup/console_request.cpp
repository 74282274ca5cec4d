// A request to end from the console (Ctrl+C), generated for a console of this program's own
// so that nothing else receives it. Its one clean-up action leaves the file "cleaned" in
// the directory EXIT_CLEANUP_RECORDS. With the argument "stuck" the action then does not
// return for twenty seconds and ends the process with STUCK_STATUS, while a second Ctrl+C is
// sent, which must end the process at once. Exits with 2 when the scene cannot be set up,
// and with NO_EVENT_STATUS when no event ended it.

#include <windows.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "platform/exit/exit_cleanup.hpp"
#include "platform/exit/exit_signals.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"

namespace {

constexpr UINT STUCK_STATUS = 5;
constexpr int NO_EVENT_STATUS = 3;

}  // namespace

int main(int argc, char** argv) {
    const auto records = platform::env_var("EXIT_CLEANUP_RECORDS");
    if (!records || argc != 2)
        return 2;
    const bool stuck = std::string_view(argv[1]) == "stuck";
    const std::string cleaned = platform::join_path(*records, "cleaned");
    ::FreeConsole();
    if (!::AllocConsole())
        return 2;
    platform::end_cleanly_on_exit_signals();
    platform::ExitCleanup action(platform::CleanupStage::RemoveFiles, [cleaned, stuck] {
        (void)platform::write_file(cleaned, "");
        if (stuck) {
            std::this_thread::sleep_for(std::chrono::seconds(20));
            ::TerminateProcess(::GetCurrentProcess(), STUCK_STATUS);
        }
    });
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        return 2;
    if (stuck) {
        for (int tries = 0; tries < 6000 && !platform::path_exists(cleaned); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
            return 2;
    }
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return NO_EVENT_STATUS;
}
