// Holds one file open for a while, as a virus scanner, a search indexer or a process the
// tool left behind does, so that a removal meets it (Windows builds only):
//
//   file_holder PATH SHARING MILLISECONDS READY_EVENT
//
// SHARING is "share-delete" (others may delete the file meanwhile, as scanners allow) or
// "no-share-delete". Once the file is open, the named event READY_EVENT is set; the file
// is closed MILLISECONDS later, and the holder exits. Exits with 2 when the file cannot be
// opened or the event not set.

#include <windows.h>

#include <cwchar>
#include <string_view>

int wmain(int argc, wchar_t** argv) {
    if (argc != 5)
        return 2;
    const std::wstring_view sharing = argv[2];
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (sharing == L"share-delete")
        share |= FILE_SHARE_DELETE;
    else if (sharing != L"no-share-delete")
        return 2;
    const DWORD milliseconds = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
    const HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    const HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[4]);
    if (ready == nullptr || !::SetEvent(ready))
        return 2;
    ::CloseHandle(ready);
    ::Sleep(milliseconds);
    ::CloseHandle(file);
    return 0;
}
