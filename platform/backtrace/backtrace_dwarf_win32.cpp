#include <windows.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "platform/backtrace/backtrace.hpp"
#include "platform/backtrace/backtrace_dwarf.hpp"
#include "platform/backtrace/stack_walk_win32.hpp"

namespace platform {
namespace {

// The running executable's path in the form the C runtime's open() takes, which is how
// libbacktrace reads the file: the ANSI code page, or the short form of a path that
// does not fit it. Nothing when neither names the file.
std::optional<std::string> executable_path_for_open() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto in_code_page = [](const std::wstring& wide) -> std::optional<std::string> {
        BOOL lossy = FALSE;
        const int size =
            ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                  static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
        if (size <= 0 || lossy)
            return std::nullopt;
        std::string narrow(static_cast<std::size_t>(size), '\0');
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                              static_cast<int>(wide.size()), narrow.data(), size, nullptr, nullptr);
        return narrow;
    };
    if (auto narrow = in_code_page(path))
        return narrow;
    std::wstring short_path(path.size() + 1, L'\0');
    const DWORD length =
        ::GetShortPathNameW(path.c_str(), short_path.data(), static_cast<DWORD>(short_path.size()));
    if (length == 0 || length >= short_path.size())
        return std::nullopt;
    short_path.resize(length);
    return in_code_page(short_path);
}

// The executable's image as loaded, and the base its debug information and symbols
// assume. The two differ when the system placed the image elsewhere (ASLR).
struct ExecutableImage {
    std::uintptr_t loaded_at = 0;
    std::uintptr_t size = 0;
    std::uintptr_t linked_at = 0;
};

// The preferred base, from the file's PE/COFF optional header: the loader may rewrite the
// copy in memory.
std::optional<std::uintptr_t> linked_base(const std::string& path) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    unsigned char header[4096] = {};
    DWORD got = 0;
    const BOOL read = ::ReadFile(file, header, sizeof header, &got, nullptr);
    ::CloseHandle(file);
    if (!read || got < sizeof(IMAGE_DOS_HEADER))
        return std::nullopt;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, header, sizeof dos);
    const auto nt_offset = static_cast<std::size_t>(dos.e_lfanew);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || nt_offset > got - sizeof(IMAGE_NT_HEADERS64))
        return std::nullopt;
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, header + nt_offset, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return std::nullopt;
    return static_cast<std::uintptr_t>(nt.OptionalHeader.ImageBase);
}

std::optional<ExecutableImage> executable_image(const std::string& path) {
    const auto linked_at = linked_base(path);
    const auto* loaded = reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr));
    if (!linked_at || loaded == nullptr)
        return std::nullopt;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, loaded, sizeof dos);
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, loaded + dos.e_lfanew, sizeof nt);
    return ExecutableImage{reinterpret_cast<std::uintptr_t>(loaded),
                           static_cast<std::uintptr_t>(nt.OptionalHeader.SizeOfImage), *linked_at};
}

// libbacktrace's state for this executable and where the executable lies, made once and
// kept for the life of the process (the state cannot be freed).
struct Symbolizer {
    backtrace_state* state = nullptr;
    ExecutableImage image;
};

const Symbolizer& symbolizer() {
    static const Symbolizer* made = [] {
        auto* symbolizer = new Symbolizer;
        static std::string path;  // libbacktrace keeps the pointer
        const auto found = executable_path_for_open();
        const auto image = found ? executable_image(*found) : std::nullopt;
        if (image) {
            path = *found;
            symbolizer->image = *image;
            symbolizer->state = backtrace_create_state(path.c_str(), /*threaded=*/1,
                                                       detail::ignore_backtrace_error, nullptr);
        }
        return symbolizer;
    }();
    return *made;
}

}  // namespace

std::vector<StackFrame> capture_backtrace(std::size_t max_frames) {
    std::vector<StackFrame> frames;
    const Symbolizer& names = symbolizer();
    const ExecutableImage& image = names.image;
    for (const std::uintptr_t address : detail::call_addresses(max_frames)) {
        if (frames.size() >= max_frames)
            break;
        const bool in_executable =
            address >= image.loaded_at && address - image.loaded_at < image.size;
        const std::size_t before = frames.size();
        if (names.state != nullptr && in_executable) {
            detail::FrameSink sink{names.state, &frames, max_frames,
                                   image.loaded_at - image.linked_at};
            backtrace_pcinfo(names.state, address - image.loaded_at + image.linked_at,
                             detail::append_named_frame, detail::ignore_backtrace_error, &sink);
        }
        if (frames.size() == before) {
            StackFrame unnamed;
            unnamed.address = address;
            frames.push_back(std::move(unnamed));
        }
    }
    return frames;
}

}  // namespace platform
