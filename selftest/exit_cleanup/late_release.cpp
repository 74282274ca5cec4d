// A temporary home whose owner lets go of it after the exit clean-up has begun, while the
// clean-up still waits for another thread's step to end, must be removed by the clean-up.
// Exits with 0 when it was; with 1 when the home was left behind (it is removed here then).

#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/exit/exit_cleanup.hpp"
#include "platform/files/filesystem.hpp"
#include "tests/home_fixture.hpp"

int main() {
    auto made = suite::TempHome::create();
    if (!made.ok())
        return 2;
    std::optional<suite::TempHome> home(std::move(made).value());
    const std::string path = home->path();

    // Another thread in the middle of a step holds the clean-up back once it has begun.
    // Latches, not promises, whose set_value uses std::call_once (see
    // cmake/clang-pdb-w64-x86_64.cmake).
    std::latch entered(1);
    std::latch finish(1);
    std::thread stepping([&entered, &finish] {
        (void)platform::unless_exiting([&] {
            entered.count_down();
            finish.wait();
        });
    });
    entered.wait();
    std::thread cleaning([] { platform::run_exit_cleanups(); });
    // The clean-up has begun once no new step may start.
    while (platform::unless_exiting([] {}))
        std::this_thread::yield();

    home.reset();
    finish.count_down();
    cleaning.join();
    stepping.join();

    const auto left = platform::remove_dir_all(path);
    return !left.ok() && left.error().kind() == platform::ErrorKind::NotFound ? 0 : 1;
}
