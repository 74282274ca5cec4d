#pragma once
// The one lock around every access to the process environment.

#include <mutex>

namespace platform {

std::mutex& environment_lock();

}  // namespace platform
