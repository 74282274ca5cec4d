#pragma once
// For the exit-path programs that run the record tool themselves (POSIX builds only).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace exit_cleanup_test {

// The process id of the first start the record tool noted in `records`, or 0 after the
// time limit.
inline pid_t noted_start(const std::string& records) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& entry : std::filesystem::directory_iterator(records)) {
            const std::string name = entry.path().filename().string();
            if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
                return static_cast<pid_t>(std::stol(name));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

}  // namespace exit_cleanup_test
