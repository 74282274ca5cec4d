// A process that overflows the stack of one of its threads while a tool it started runs
// on another, with a helper in the tool's process group. The tool is the record tool in
// mode "group-helper"; once both have left their records in EXIT_CLEANUP_RECORDS, a
// thread started as the runner starts its workers recurses without end. The crash handler
// must still run (on the thread's alternate signal stack) and end the tool's group.

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/child/run_child.hpp"
#include "platform/exit/unhandled_fault.hpp"
#include "platform/process/environment.hpp"
#include "platform/threads/thread.hpp"

namespace {

volatile bool keep_going = true;

// Not a loop the compiler may make of it: each call keeps a frame of its own.
int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (!keep_going)
        return frame[0];
    return recurse(depth + 1) + frame[0];
}

std::size_t records_in(const std::string& dir) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        count += entry.path().extension() != ".draft" ? 1 : 0;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const auto records = platform::env_var("EXIT_CLEANUP_RECORDS");
    if (argc != 2 || !records)
        return 2;
    platform::end_process_on_unhandled_fault([](std::string_view) {});
    platform::ChildCommand command;
    command.program = argv[1];
    auto tool = platform::NativeThread::spawn(0, [&] { (void)platform::run_child(command); });
    if (!tool.ok())
        return 2;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (records_in(*records) < 2) {
        if (std::chrono::steady_clock::now() > give_up)
            return 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto crash = platform::NativeThread::spawn(256 * 1024, [] { (void)recurse(0); });
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 3;  // the overflow did not end the process
}
