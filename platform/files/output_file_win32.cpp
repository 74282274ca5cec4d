/*
 * Writes a file through a Win32 handle that is opened in create, owned by the object and closed on
 * destruction, splitting data too long for one WriteFile call.
 */
#include "platform/files/output_file.hpp"

#include <windows.h>

#include <climits>

#include "platform/utf16_win32.hpp"

namespace platform {

struct OutputFile::Impl {
    HANDLE handle;
};

IoResult<std::unique_ptr<OutputFile>> OutputFile::create(const std::string& path) {
    const std::wstring wide = utf8_to_utf16(path);
    // Default security attributes: the handle is not inheritable.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE, which is not null, so a null test
    // would miss it.
    if (handle == INVALID_HANDLE_VALUE)
        return IoError::last_os_error();
    return std::unique_ptr<OutputFile>(new OutputFile(std::make_unique<Impl>(Impl{handle})));
}

OutputFile::OutputFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

OutputFile::~OutputFile() {
    CloseHandle(impl_->handle);
}

IoResult<void> OutputFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile counts in a 32-bit DWORD, so a longer view goes out in pieces: 5368709120
        // bytes become at most 4294967295 first, leaving 1073741825.
        const DWORD chunk = bytes.size() > UINT_MAX ? UINT_MAX : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(impl_->handle, bytes.data(), chunk, &written, nullptr)) {
            return IoError::last_os_error();
        }
        if (written == 0)
            return IoError::from_kind(ErrorKind::WriteZero);
        bytes.remove_prefix(written);
    }
    return {};
}

}  // namespace platform
