#pragma once
// Trimming text by the Unicode White_Space property.

#include <string_view>

namespace text {

// `text` without the White_Space characters at either end. Meant for well-formed UTF-8;
// other bytes are never read past the text's end.
std::string_view trim_white_space(std::string_view text);

}  // namespace text
