#pragma once
// JSON string literals, escaped byte by byte: bytes of multi-byte characters pass as they
// are, so the caller decides how invalid UTF-8 is treated.

#include <string>
#include <string_view>

namespace runner {

// Appends `text` between double quotes. Quote and backslash get a backslash; 0x08, 0x09,
// 0x0A, 0x0C, 0x0D get their short escapes; other bytes below 0x20 and 0x7F become
// "\u00xx" with lowercase hex digits.
void append_json_string(std::string& out, std::string_view text);

}  // namespace runner
