#include "platform/backtrace/stack_walk_win32.hpp"

#include <windows.h>

#include <algorithm>

namespace platform::detail {

std::vector<std::uintptr_t> call_addresses(std::size_t max_frames) {
    std::vector<void*> returns(max_frames);
    // One call captures at most 62 frames on older systems; continue past each batch. The
    // walk starts at the caller: this function's own frame is no frame of the backtrace.
    std::size_t captured = 0;
    while (captured < max_frames) {
        const DWORD batch = static_cast<DWORD>(std::min<std::size_t>(max_frames - captured, 62));
        const USHORT got = ::CaptureStackBackTrace(static_cast<DWORD>(captured + 1), batch,
                                                   returns.data() + captured, nullptr);
        captured += got;
        if (got < batch)
            break;
    }
    std::vector<std::uintptr_t> calls;
    calls.reserve(captured);
    for (std::size_t i = 0; i < captured; ++i) {
        // Past the thread's first frame the walk may find no return address.
        if (returns[i] == nullptr)
            break;
        calls.push_back(reinterpret_cast<std::uintptr_t>(returns[i]) - 1);
    }
    return calls;
}

}  // namespace platform::detail
