#pragma once
// std::filesystem paths from and to the UTF-8 texts the rest of the project uses.

#include <filesystem>
#include <string>
#include <string_view>

namespace selftest {

inline std::filesystem::path to_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string from_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace selftest
