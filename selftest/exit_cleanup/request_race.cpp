// A request to end (as a signal or a console event makes) and the program's own end both
// run the exit clean-up. Whichever of the two begins it, the request's thread must be the
// one that ends the process, although the program's end is ready first: the request exits
// with REQUEST_STATUS late, the program's own end would exit with 0 at once.
//
//   request-first  the request begins the clean-up, the program's end asks for it meanwhile
//   run-first      the program's end begins the clean-up, the request arrives meanwhile

#include <chrono>
#include <cstdlib>
#include <latch>
#include <string_view>
#include <thread>

#include "platform/exit/exit_cleanup.hpp"

namespace {

constexpr int REQUEST_STATUS = 7;

// Ending the process as the request asks takes a while after the clean-up.
[[noreturn]] void end_as_requested() {
    platform::run_exit_cleanups_for_request();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::_Exit(REQUEST_STATUS);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const bool request_first = std::string_view(argv[1]) == "request-first";
    // A latch, not a promise, whose set_value uses std::call_once (see
    // cmake/clang-pdb-w64-x86_64.cmake).
    std::latch cleaning_started(1);
    platform::ExitCleanup slow_removal(platform::CleanupStage::RemoveFiles, [&cleaning_started] {
        cleaning_started.count_down();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    if (request_first) {
        std::thread request(end_as_requested);
        cleaning_started.wait();
        platform::run_exit_cleanups();
        std::_Exit(0);
    }
    std::thread request([&cleaning_started] {
        cleaning_started.wait();
        end_as_requested();
    });
    platform::run_exit_cleanups();
    std::_Exit(0);
}
