#pragma once
// The environment block a child starts with: the parent's entries ("NAME=VALUE") with the
// command's edits applied in order. Shared by both platforms; Windows works on wide text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Sets (in place of the first entry of that name) or removes a variable; later entries of
// the same name are dropped so the child never sees two.
template <typename Char, typename NamesEqual>
void apply_env_edit(std::vector<std::basic_string<Char>>& entries,
                    const std::basic_string<Char>& name,
                    const std::optional<std::basic_string<Char>>& value, NamesEqual names_equal) {
    bool placed = false;
    std::vector<std::basic_string<Char>> kept;
    kept.reserve(entries.size() + 1);
    for (auto& entry : entries) {
        if (!names_equal(env_entry_name<Char>(entry), std::basic_string_view<Char>(name))) {
            kept.push_back(std::move(entry));
        } else if (value && !placed) {
            kept.push_back(name + Char('=') + *value);
            placed = true;
        }
    }
    if (value && !placed)
        kept.push_back(name + Char('=') + *value);
    entries = std::move(kept);
}

}  // namespace platform::detail
