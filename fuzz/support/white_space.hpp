#pragma once
// The Unicode White_Space characters, written out from PropList.txt as the oracle for the
// product's generated tables.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace fuzz {

inline constexpr char32_t WHITE_SPACE[] = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

inline bool is_white_space(char32_t c) {
    for (char32_t w : WHITE_SPACE)
        if (w == c)
            return true;
    return false;
}

// `text` (valid UTF-8) without the White_Space characters at either end.
inline std::string trim_white_space(std::string_view text) {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t at = 0;
    bool seen = false;
    while (at < text.size()) {
        const text::CodePoint point = text::code_point_at(text, at);
        if (!is_white_space(point.value)) {
            if (!seen)
                start = at;
            seen = true;
            end = at + point.length;
        }
        at += point.length;
    }
    return seen ? std::string(text.substr(start, end - start)) : std::string();
}

}  // namespace fuzz
