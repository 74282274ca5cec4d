#pragma once
// UTF-8 checking, lossy decoding and walking code points: the one place that knows the
// encoding, for the platform facilities that turn system text into UTF-8, the failure
// machinery that shows captured bytes, and everything that reads text by character.

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

bool is_valid_utf8(std::string_view bytes);

// Valid UTF-8 passes unchanged; each maximal subpart of an ill-formed sequence becomes
// one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Length of what lossy decoding takes as one character at `at` (< bytes.size()): a
// well-formed sequence, or the maximal subpart of an ill-formed one (which becomes one
// U+FFFD). A text can be cut before any such character without changing how the part kept
// decodes.
std::size_t lossy_character_length(std::string_view bytes, std::size_t at);

// Appends the UTF-8 encoding of a scalar value (surrogates and values above U+10FFFF
// become U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

// 0x80..0xBF, the bytes that continue a sequence.
bool is_utf8_continuation(unsigned char byte);

// Length of the sequence a lead byte starts, by its high bits alone. A stray continuation
// byte counts as the lead of two, so a walk over ill-formed bytes still moves on.
std::size_t utf8_sequence_length(unsigned char lead);

struct CodePoint {
    char32_t value;
    std::size_t length;  // bytes taken, at least 1
};

// The code point that starts at `at` (< text.size()). Meant for well-formed UTF-8, checked
// or made so before; on other bytes it yields some value and never reads past the text.
CodePoint code_point_at(std::string_view text, std::size_t at);

// Where the code point that ends at `end` (> 0) starts: `end - 1` stepped back over
// continuation bytes.
std::size_t code_point_start_before(std::string_view text, std::size_t end);

}  // namespace text
