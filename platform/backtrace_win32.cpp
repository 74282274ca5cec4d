#include <windows.h>
// dbghelp.h needs windows.h first.
#include <dbghelp.h>

#include <algorithm>
#include <mutex>

#include "platform/backtrace.hpp"
#include "platform/backtrace_names.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {
namespace {

// DbgHelp is single-threaded: every call goes through this lock. The symbol handler is
// initialised once and kept for the life of the process.
std::mutex& dbghelp_lock() {
    static auto* lock = new std::mutex;
    return *lock;
}

bool symbols_ready() {
    static const bool ready = [] {
        SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
        return SymInitializeW(GetCurrentProcess(), nullptr, TRUE) != FALSE;
    }();
    return ready;
}

void symbolise(StackFrame& frame) {
    const HANDLE process = GetCurrentProcess();
    alignas(SYMBOL_INFOW) char storage[sizeof(SYMBOL_INFOW) + MAX_SYM_NAME * sizeof(wchar_t)] = {};
    auto* symbol = reinterpret_cast<SYMBOL_INFOW*>(storage);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFOW);
    symbol->MaxNameLen = MAX_SYM_NAME;
    // A return address points after the call; look up the call itself.
    const DWORD64 call_address = frame.address - 1;
    DWORD64 displacement = 0;
    if (SymFromAddrW(process, call_address, &displacement, symbol))
        frame.symbol = readable_function_name(
            utf16_to_utf8_lossy(std::wstring_view(symbol->Name, symbol->NameLen)));
    IMAGEHLP_LINEW64 line{};
    line.SizeOfStruct = sizeof(line);
    DWORD line_displacement = 0;
    if (SymGetLineFromAddrW64(process, call_address, &line_displacement, &line) &&
        line.FileName != nullptr) {
        frame.file = utf16_to_utf8_lossy(line.FileName);
        frame.line = line.LineNumber;
    }
}

}  // namespace

std::vector<StackFrame> capture_backtrace(std::size_t max_frames) {
    std::vector<StackFrame> frames;
    std::vector<void*> addresses(max_frames);
    // One call captures at most 62 frames on older systems; continue past each batch.
    std::size_t captured = 0;
    while (captured < max_frames) {
        const DWORD batch = static_cast<DWORD>(std::min<std::size_t>(max_frames - captured, 62));
        const USHORT got = CaptureStackBackTrace(static_cast<DWORD>(captured), batch,
                                                 addresses.data() + captured, nullptr);
        captured += got;
        if (got < batch)
            break;
    }
    std::lock_guard guard(dbghelp_lock());
    const bool ready = symbols_ready();
    for (std::size_t i = 0; i < captured; ++i) {
        StackFrame frame;
        frame.address = reinterpret_cast<std::uintptr_t>(addresses[i]);
        if (ready)
            symbolise(frame);
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace platform
