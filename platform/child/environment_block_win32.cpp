/*
 * Takes a snapshot of this process's environment under the environment lock, then has the
 * case-blind merge apply the edits and lays the result out as one wide string. The system's own
 * comparison decides both the sorting and which names are the same.
 */
#include <windows.h>

#include <cwchar>
#include <mutex>

#include "platform/child/environment_block.hpp"
#include "platform/child/environment_block_win32.hpp"
#include "platform/process/environment_lock.hpp"

namespace platform {
namespace {

// The Windows API takes wchar_t, which is UTF-16 here but a type of its own.
std::wstring wide(std::u16string_view text) {
    // Copies by length, so the NULs inside a finished block are kept.
    return std::wstring(text.begin(), text.end());
}

// Frees the block GetEnvironmentStringsW returned.
struct InheritedStrings {
    wchar_t* strings = ::GetEnvironmentStringsW();
    ~InheritedStrings() {
        if (strings != nullptr)
            ::FreeEnvironmentStringsW(strings);
    }
    InheritedStrings() = default;
    // A copy would free the same block twice.
    InheritedStrings(const InheritedStrings&) = delete;
    InheritedStrings& operator=(const InheritedStrings&) = delete;
};

}  // namespace

int uppercase_name_order(std::u16string_view a, std::u16string_view b) {
    // Lengths are passed explicitly, so no terminator is needed. "Path" against "PATH" gives 2 - 2
    // = 0, and "A" against "B" gives 1 - 2 = -1.
    const std::wstring left = wide(a);
    const std::wstring right = wide(b);
    // CSTR_LESS_THAN, CSTR_EQUAL and CSTR_GREATER_THAN are 1, 2 and 3.
    return ::CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                  static_cast<int>(right.size()), TRUE) -
           CSTR_EQUAL;
}

IoResult<std::wstring> child_environment_block(const std::vector<EnvEdit>& edits) {
    std::vector<std::u16string> inherited;
    {
        // Held only while the strings are copied; the merge below works on the copies.
        std::lock_guard guard(environment_lock());
        InheritedStrings environment;
        if (environment.strings == nullptr)
            return IoError::last_os_error();
        // An empty string ends the block: in "A=1\0B=2\0\0" each entry has length 3, so the
        // pointer moves on by 4 and stops at the last NUL.
        for (const wchar_t* entry = environment.strings; *entry != L'\0';) {
            const std::size_t length = std::wcslen(entry);
            inherited.emplace_back(entry, entry + length);
            entry += length + 1;
        }
    }
    return wide(environment_block(
        environment_with_case_blind_names(std::move(inherited), edits, uppercase_name_order)));
}

}  // namespace platform
