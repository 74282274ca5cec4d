// A request to end (as a signal or a console event makes) runs the exit clean-up while the
// program's own end asks for it too. The request's thread must be the one that ends the
// process, although the program's end is ready first: it exits with REQUEST_STATUS late,
// the program's own end would exit with 0 at once.

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/exit_cleanup.hpp"

namespace {

constexpr int REQUEST_STATUS = 7;

}  // namespace

int main() {
    std::promise<void> cleaning;
    std::future<void> cleaning_started = cleaning.get_future();
    platform::ExitCleanup slow_removal(platform::CleanupStage::RemoveFiles, [&cleaning] {
        cleaning.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    std::thread request([] {
        platform::run_exit_cleanups_for_request();
        // Ending the process as the request asks takes a while after the clean-up.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::_Exit(REQUEST_STATUS);
    });
    cleaning_started.wait();
    platform::run_exit_cleanups();
    std::_Exit(0);
}
