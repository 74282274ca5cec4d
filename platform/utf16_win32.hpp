#pragma once
// Conversions between the UTF-8 texts used everywhere and the UTF-16 texts of the
// Windows API. Windows builds only.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace platform {

namespace utf16_detail {

// Decodes UTF-16; an unpaired surrogate makes the result empty unless `lossy`, which
// replaces it by U+FFFD.
inline std::optional<std::string> decode(std::wstring_view wide, bool lossy) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char32_t unit = static_cast<char16_t>(wide[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
            const char32_t next = static_cast<char16_t>(wide[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                text::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF && !lossy)
            return std::nullopt;
        text::append_utf8(out, unit);  // a lone surrogate becomes U+FFFD
    }
    return out;
}

}  // namespace utf16_detail

// UTF-16 to UTF-8; nothing when the input holds an unpaired surrogate.
inline std::optional<std::string> utf16_to_utf8(std::wstring_view wide) {
    return utf16_detail::decode(wide, false);
}

// UTF-16 to UTF-8 with each unpaired surrogate replaced by U+FFFD.
inline std::string utf16_to_utf8_lossy(std::wstring_view wide) {
    return *utf16_detail::decode(wide, true);
}

// UTF-8 to UTF-16; ill-formed input is decoded lossily first.
inline std::wstring utf8_to_utf16(std::string_view text) {
    const std::string valid = text::decode_utf8_lossy(text);
    if (valid.empty())
        return {};
    const int size = static_cast<int>(valid.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, valid.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, valid.data(), size, wide.data(), needed);
    return wide;
}

}  // namespace platform
