#include "standin/hostile.hpp"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/child/detached_process.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"
#include "platform/stdio/stdio.hpp"
#include "standin/flood.hpp"

namespace standin {
namespace {

// Leaves a mark in the home first, so a test can tell that the hanging has begun.
[[noreturn]] void sleep_forever() {
    if (auto home = platform::env_var("TAVRIN_HOME"))
        (void)platform::write_file(platform::join_path(*home, HANGING_MARK), "");
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// Stops when the reader has gone.
[[noreturn]] void print_without_end() {
    const std::string line = "y\n";
    std::string block;
    for (int i = 0; i < 32768; ++i)
        block += line;
    while (platform::write_stdout(block).ok()) {
    }
    std::exit(0);
}

// The same program in the hang mode, inheriting the standard streams.
bool leave_sleeper_behind() {
    auto self = platform::current_exe_path();
    if (!self.ok() || !platform::set_env_var("ZORBEL_STANDIN_FAULT", "hang").ok())
        return false;
    const bool started = platform::start_detached(self.value(), "hook-check").ok();
    (void)platform::set_env_var("ZORBEL_STANDIN_FAULT", "grandchild-holds-output");
    return started;
}

// The same program as the helper, with the standard streams closed to it (so the run ends
// normally) and in the group or session `options` give. It is noted by this process, which
// knows it has started, before the answer is given.
bool leave_helper_behind(const platform::DetachedOptions& options) {
    auto self = platform::current_exe_path();
    if (!self.ok())
        return false;
    const auto helper = platform::start_detached(self.value(), HELPER_ARGUMENT, options);
    if (!helper.ok())
        return false;
    if (const auto records = platform::env_var(HELPER_RECORDS_VARIABLE)) {
        const std::string note = platform::join_path(*records, std::to_string(helper.value()));
        return platform::write_file(note, "helper\n").ok();
    }
    return true;
}

// A read-only directory and one nobody may enter, each with a file in it, as tools leave
// caches and private stores.
bool lock_parts_of_home_down() {
    const auto home = platform::env_var("TAVRIN_HOME");
    if (!home)
        return false;
    const struct {
        const char* name;
        platform::LockedAccess access;
    } locked[] = {{"read-only", platform::LockedAccess::ReadOnly},
                  {"no-access", platform::LockedAccess::None}};
    for (const auto& [name, access] : locked) {
        const std::string dir = platform::join_path(*home, name);
        if (platform::path_exists(dir))
            continue;  // left by an earlier run
        const std::string file = platform::join_path(dir, "cache");
        if (!platform::create_private_dir(dir).ok() || !platform::write_file(file, "x").ok() ||
            !platform::lock_down(file, platform::LockedAccess::ReadOnly).ok() ||
            !platform::lock_down(dir, access).ok())
            return false;
    }
    return true;
}

}  // namespace

bool act_hostile(FaultMode mode) {
    if (is_flood(mode))
        print_flood(mode);
    switch (mode) {
        case FaultMode::Hang:
            sleep_forever();
        case FaultMode::EndlessOutput:
            print_without_end();
        case FaultMode::GrandchildHoldsOutput:
            return leave_sleeper_behind();
        case FaultMode::HelperInGroup:
            return leave_helper_behind({.shares_standard_streams = false});
        case FaultMode::HelperInOwnSession:
            return leave_helper_behind({.shares_standard_streams = false, .own_session = true});
        case FaultMode::LockedDownHome:
            return lock_parts_of_home_down();
        default:
            return true;
    }
}

int run_background_helper() {
    const auto home = platform::env_var("TAVRIN_HOME");
    if (!home)
        return 2;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        (void)platform::create_private_dir(*home);
        (void)platform::create_private_dir(platform::join_path(*home, HELPER_MARK));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

}  // namespace standin
