// The exit clean-up must never signal a tool's process group once the tool's owner has
// reaped it: the group's id is free from then on, and may already name someone else's
// group. This forces the interleaving: the clean-up begins, and takes every registered
// action, while the tool runs; an action registered before the tool's holds the rest back
// until the tool has exited normally and its owner has reaped it; then the tool's action
// runs. The tool is the record tool in its exit-on-go mode. Every kill() of this program
// goes through __wrap_kill (linked with --wrap=kill), which notes a signal to the reaped
// tool's group.
// Exits with 0 when none was sent; 1 when one was; 2 when the scene could not be set up.

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "platform/child/run_child.hpp"
#include "platform/exit/exit_cleanup.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"
#include "selftest/exit_cleanup/noted_start.hpp"

extern "C" int __real_kill(pid_t pid, int signal);

namespace {

std::atomic<pid_t> tool{0};
std::atomic<bool> tool_reaped{false};
std::atomic<bool> group_signalled_after_reap{false};

}  // namespace

extern "C" int __wrap_kill(pid_t pid, int signal) {
    if (tool_reaped.load() && pid == -tool.load())
        group_signalled_after_reap.store(true);
    return __real_kill(pid, signal);
}

int main() {
    const auto program = platform::env_var("BUILD_EXE_zorbel");
    const auto records = platform::env_var("EXIT_CLEANUP_RECORDS");
    if (!program || !records)
        return 2;
    // Runs first among the actions the clean-up takes, and holds the rest back.
    std::promise<void> reaped;
    std::shared_future<void> owner_done = reaped.get_future().share();
    platform::ExitCleanup hold_back(platform::CleanupStage::EndChildren,
                                    [owner_done] { owner_done.wait(); });

    std::thread owner([&] {
        platform::ChildCommand command;
        command.program = *program;
        const auto ran = platform::run_child(command);
        tool_reaped.store(ran.ok() && ran.value().status.success());
        reaped.set_value();
    });
    tool.store(exit_cleanup_test::noted_start(*records));
    std::thread cleaning([] { platform::run_exit_cleanups(); });
    // The clean-up has taken the registered actions once no new step may start.
    while (platform::unless_exiting([] {}))
        std::this_thread::yield();
    const bool went = platform::write_file(platform::join_path(*records, "go"), "").ok();
    cleaning.join();
    owner.join();
    if (tool.load() == 0 || !went || !tool_reaped.load())
        return 2;
    return group_signalled_after_reap.load() ? 1 : 0;
}
