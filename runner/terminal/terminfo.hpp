#pragma once
// Compiled terminal descriptions (the terminfo file format, legacy and extended-number).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// Positions of the standard capabilities the runner uses.
namespace terminfo_cap {
inline constexpr std::size_t COLORS = 13;  // number
inline constexpr std::size_t BOLD = 27;    // strings from here on
inline constexpr std::size_t SGR0 = 39;
inline constexpr std::size_t SGR = 131;
inline constexpr std::size_t OP = 297;
inline constexpr std::size_t SETAF = 359;
inline constexpr std::size_t SETAB = 360;
}  // namespace terminfo_cap

// The standard (positional) capabilities of one description. Absent and cancelled
// capabilities are both empty.
struct TermInfo {
    std::vector<std::string> names;
    std::vector<bool> booleans;
    std::vector<std::optional<std::int32_t>> numbers;
    std::vector<std::optional<std::string>> strings;

    std::optional<std::int32_t> number(std::size_t index) const;
    const std::string* string(std::size_t index) const;
};

// Parses a compiled description. Nothing when the bytes are not a well-formed description:
// every count, offset and size is checked against the data actually present.
std::optional<TermInfo> parse_terminfo(std::string_view bytes);

// The description used for mintty when no file describes the terminal.
TermInfo msyscon_builtin_terminfo();

}  // namespace runner
