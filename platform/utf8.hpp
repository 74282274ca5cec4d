#pragma once
// UTF-8 checking and lossy decoding, shared by the platform facilities that turn system
// text into UTF-8 and by the failure machinery that shows captured bytes.

#include <string>
#include <string_view>

namespace platform {

bool is_valid_utf8(std::string_view bytes);

// Valid UTF-8 passes unchanged; each maximal subpart of an ill-formed sequence becomes
// one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Appends the UTF-8 encoding of a scalar value (surrogates and values above U+10FFFF
// become U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace platform
