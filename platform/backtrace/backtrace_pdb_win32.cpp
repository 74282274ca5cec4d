// Backtraces of MSVC builds: frames named by DbgHelp from the program's PDB.
#include <windows.h>

#include <dbghelp.h>

#include <mutex>

#include "platform/backtrace/backtrace.hpp"
#include "platform/backtrace/backtrace_names.hpp"
#include "platform/backtrace/stack_walk_win32.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {
namespace {

// DbgHelp may be used by one thread at a time. Its symbol handler for the process is
// set up once, on the first backtrace, and kept for the life of the process.
std::mutex dbghelp_lock;

bool symbols_loaded() {
    static const bool loaded = [] {
        ::SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
        return ::SymInitializeW(::GetCurrentProcess(), nullptr, TRUE) != FALSE;
    }();
    return loaded;
}

StackFrame named_frame(std::uintptr_t address) {
    StackFrame frame;
    frame.address = address;
    const HANDLE process = ::GetCurrentProcess();

    struct {
        SYMBOL_INFOW info;
        wchar_t rest_of_name[MAX_SYM_NAME];
    } symbol = {};
    symbol.info.SizeOfStruct = sizeof(SYMBOL_INFOW);
    symbol.info.MaxNameLen = MAX_SYM_NAME;
    DWORD64 displacement = 0;
    if (::SymFromAddrW(process, address, &displacement, &symbol.info))
        frame.symbol = readable_function_name(
            utf16_to_utf8_lossy(std::wstring_view(symbol.info.Name, symbol.info.NameLen)));

    IMAGEHLP_LINEW64 line = {};
    line.SizeOfStruct = sizeof(line);
    DWORD column = 0;
    if (::SymGetLineFromAddrW64(process, address, &column, &line)) {
        frame.file = utf16_to_utf8_lossy(line.FileName);
        frame.line = line.LineNumber;
    }
    return frame;
}

}  // namespace

std::vector<StackFrame> capture_backtrace(std::size_t max_frames) {
    std::vector<StackFrame> frames;
    const std::vector<std::uintptr_t> calls = detail::call_addresses(max_frames);
    const std::lock_guard<std::mutex> lock(dbghelp_lock);
    const bool named = symbols_loaded();
    for (const std::uintptr_t address : calls) {
        if (named) {
            frames.push_back(named_frame(address));
        } else {
            StackFrame unnamed;
            unnamed.address = address;
            frames.push_back(std::move(unnamed));
        }
    }
    return frames;
}

}  // namespace platform
