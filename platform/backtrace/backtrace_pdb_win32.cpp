// Backtraces of builds whose debug information is CodeView in a PDB (MSVC, and Clang with
// -gcodeview): frames named by DbgHelp.
#include <windows.h>

#include <dbghelp.h>

#include <mutex>
#include <string>

#include "platform/backtrace/backtrace.hpp"
#include "platform/backtrace/backtrace_names.hpp"
#include "platform/backtrace/stack_walk_win32.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {
namespace {

// The DbgHelp calls used here. DbgHelp is loaded on the first backtrace, from the system
// directory, rather than linked: a program that never shows a backtrace does not load it
// (and the libraries it loads) at every start, and no dbghelp.dll beside the program can
// stand in for the system's.
struct DbgHelp {
    decltype(&::SymSetOptions) set_options = nullptr;
    decltype(&::SymInitializeW) initialize = nullptr;
    decltype(&::SymFromAddrW) symbol_from_address = nullptr;
    decltype(&::SymGetLineFromAddrW64) line_from_address = nullptr;
    // The calls the compiler inlined at an address (DbgHelp 6.2, Windows 8, and later), which
    // get frames of their own as in DWARF builds. Declared here: not every SDK has them.
    DWORD(WINAPI* inline_frame_count)(HANDLE, DWORD64) = nullptr;
    BOOL(WINAPI* query_inline_trace)
    (HANDLE, DWORD64, DWORD, DWORD64, DWORD64, LPDWORD, LPDWORD) = nullptr;
    BOOL(WINAPI* symbol_from_inline_context)
    (HANDLE, DWORD64, ULONG, PDWORD64, PSYMBOL_INFOW) = nullptr;
    BOOL(WINAPI* line_from_inline_context)
    (HANDLE, DWORD64, ULONG, DWORD64, PDWORD, PIMAGEHLP_LINEW64) = nullptr;

    bool has_inline_frames() const {
        return inline_frame_count != nullptr && query_inline_trace != nullptr &&
               symbol_from_inline_context != nullptr && line_from_inline_context != nullptr;
    }
};

template <typename Function>
void look_up(HMODULE module, const char* name, Function& into) {
    // Through the generic function pointer type, which converts to any other without a
    // warning about the mismatch.
    into = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// Where DbgHelp looks for PDBs: the program's own directory first, where the build puts each
// program's PDB (the path the linker recorded in the program is the build machine's, and
// the working directory is anyone's), then the symbol paths DbgHelp reads by default.
std::wstring symbol_search_path() {
    std::string path;
    if (auto exe = current_exe_path(); exe.ok())
        path = parent_dir(exe.value());
    for (const char* variable : {"_NT_SYMBOL_PATH", "_NT_ALTERNATE_SYMBOL_PATH"})
        if (auto value = env_var(variable); value && !value->empty())
            path += (path.empty() ? "" : ";") + *value;
    return utf8_to_utf16(path);
}

// DbgHelp with its symbol handler for this process set up, once, on the first backtrace, and
// kept for the life of the process; nothing when it cannot be had.
const DbgHelp* symbol_handler() {
    static const DbgHelp* const handler = []() -> const DbgHelp* {
        const HMODULE module =
            ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr)
            return nullptr;
        static DbgHelp loaded;
        look_up(module, "SymSetOptions", loaded.set_options);
        look_up(module, "SymInitializeW", loaded.initialize);
        look_up(module, "SymFromAddrW", loaded.symbol_from_address);
        look_up(module, "SymGetLineFromAddrW64", loaded.line_from_address);
        look_up(module, "SymAddrIncludeInlineTrace", loaded.inline_frame_count);
        look_up(module, "SymQueryInlineTrace", loaded.query_inline_trace);
        look_up(module, "SymFromInlineContextW", loaded.symbol_from_inline_context);
        look_up(module, "SymGetLineFromInlineContextW", loaded.line_from_inline_context);
        if (loaded.set_options == nullptr || loaded.initialize == nullptr ||
            loaded.symbol_from_address == nullptr || loaded.line_from_address == nullptr)
            return nullptr;
        loaded.set_options(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
        const std::wstring search_path = symbol_search_path();
        if (!loaded.initialize(::GetCurrentProcess(),
                               search_path.empty() ? nullptr : search_path.c_str(), TRUE))
            return nullptr;
        return &loaded;
    }();
    return handler;
}

// DbgHelp may be used by one thread at a time.
std::mutex dbghelp_lock;

// A symbol's name with room for the longest DbgHelp gives.
struct SymbolName {
    SYMBOL_INFOW info;
    wchar_t rest_of_name[MAX_SYM_NAME];
};

// A frame at `address`, named by `find_symbol(SYMBOL_INFOW&)` and placed by
// `find_line(IMAGEHLP_LINEW64&)`, each true when DbgHelp found what it asked for.
template <typename FindSymbol, typename FindLine>
StackFrame frame_at(std::uintptr_t address, FindSymbol find_symbol, FindLine find_line) {
    StackFrame frame;
    frame.address = address;
    SymbolName symbol = {};
    symbol.info.SizeOfStruct = sizeof(SYMBOL_INFOW);
    symbol.info.MaxNameLen = MAX_SYM_NAME;
    if (find_symbol(symbol.info))
        frame.symbol = readable_function_name(
            utf16_to_utf8_lossy(std::wstring_view(symbol.info.Name, symbol.info.NameLen)));
    IMAGEHLP_LINEW64 line = {};
    line.SizeOfStruct = sizeof(line);
    if (find_line(line)) {
        frame.file = utf16_to_utf8_lossy(line.FileName);
        frame.line = line.LineNumber;
    }
    return frame;
}

// The frame of the function that holds `address`, named from its symbol.
StackFrame function_frame(const DbgHelp& dbghelp, std::uintptr_t address) {
    const HANDLE process = ::GetCurrentProcess();
    return frame_at(
        address,
        [&](SYMBOL_INFOW& info) {
            DWORD64 displacement = 0;
            return dbghelp.symbol_from_address(process, address, &displacement, &info) != FALSE;
        },
        [&](IMAGEHLP_LINEW64& line) {
            DWORD column = 0;
            return dbghelp.line_from_address(process, address, &column, &line) != FALSE;
        });
}

// The frame of the call inlined at `address` in the inline context `context`.
StackFrame inline_frame(const DbgHelp& dbghelp, std::uintptr_t address, DWORD context) {
    const HANDLE process = ::GetCurrentProcess();
    return frame_at(
        address,
        [&](SYMBOL_INFOW& info) {
            DWORD64 displacement = 0;
            return dbghelp.symbol_from_inline_context(process, address, context, &displacement,
                                                      &info) != FALSE;
        },
        [&](IMAGEHLP_LINEW64& line) {
            DWORD column = 0;
            return dbghelp.line_from_inline_context(process, address, context, 0, &column, &line) !=
                   FALSE;
        });
}

// The frames at one return address: a frame for each call inlined there, innermost first,
// then the function that holds it.
void append_frames(const DbgHelp& dbghelp, std::uintptr_t address,
                   std::vector<StackFrame>& frames) {
    const HANDLE process = ::GetCurrentProcess();
    DWORD inlined = dbghelp.has_inline_frames() ? dbghelp.inline_frame_count(process, address) : 0;
    DWORD context = 0;
    DWORD frame_index = 0;
    if (inlined > 0 &&
        !dbghelp.query_inline_trace(process, address, 0, address, address, &context, &frame_index))
        inlined = 0;
    for (DWORD i = 0; i < inlined; ++i)
        frames.push_back(inline_frame(dbghelp, address, context + i));
    StackFrame outer = function_frame(dbghelp, address);
    if (inlined > 0) {
        // The line of the function's own call into what was inlined, not the line inside it.
        const StackFrame call_site = inline_frame(dbghelp, address, context + inlined);
        outer.file = call_site.file;
        outer.line = call_site.line;
    }
    frames.push_back(std::move(outer));
}

}  // namespace

std::vector<StackFrame> capture_backtrace(std::size_t max_frames) {
    std::vector<StackFrame> frames;
    const std::vector<std::uintptr_t> calls = detail::call_addresses(max_frames);
    const std::lock_guard<std::mutex> lock(dbghelp_lock);
    const DbgHelp* const dbghelp = symbol_handler();
    for (const std::uintptr_t address : calls) {
        if (frames.size() >= max_frames)
            break;
        if (dbghelp != nullptr) {
            append_frames(*dbghelp, address, frames);
        } else {
            StackFrame unnamed;
            unnamed.address = address;
            frames.push_back(std::move(unnamed));
        }
    }
    if (frames.size() > max_frames)
        frames.resize(max_frames);
    return frames;
}

}  // namespace platform
