#pragma once
// Names and edits of a child's environment entries ("NAME=VALUE"), shared by both
// platforms; Windows works on wide text.

#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

// The name part of an entry. Windows keeps per-drive entries such as "=C:=C:\dir", whose
// name starts with '=', so the separator is searched from the second character on.
template <typename Char>
std::basic_string_view<Char> env_entry_name(std::basic_string_view<Char> entry) {
    const auto equals = entry.find(Char('='), 1);
    return equals == std::basic_string_view<Char>::npos ? entry : entry.substr(0, equals);
}

// A name the platform can hold: not empty, no '=' after its first character, no NUL; and a
// value without NUL.
inline bool valid_env_edit(std::string_view name, const std::optional<std::string>& value) {
    if (name.empty() || name.find('=', 1) != std::string_view::npos)
        return false;
    if (name.find('\0') != std::string_view::npos)
        return false;
    return !value || value->find('\0') == std::string::npos;
}

}  // namespace platform::detail
