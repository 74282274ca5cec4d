/*
 * Checks, decodes and encodes UTF-8 along two paths. The strict one is scan_sequence, shared by
 * the validity check, the lossy decoder and lossy_character_length, so that all three agree on
 * where a character or an ill-formed part ends. The lenient one, code_point_at, takes the length
 * from the lead byte and checks only against the end of the text, so it suits text already checked
 * or decoded. Nothing is kept between calls.
 */
#include "text/utf8.hpp"

#include <algorithm>
#include <cstdint>

namespace text {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Length of the well-formed sequence starting at `pos`, or of its maximal subpart when it
// is ill-formed (then `valid` is false). The table of well-formed byte sequences: the
// second byte's range depends on the lead byte, later bytes are 80..BF.
std::size_t scan_sequence(std::string_view bytes, std::size_t pos, bool& valid) {
    // Where char is signed, a byte such as 0xE2 would be negative and miss the range tests below,
    // hence the cast.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(pos);
    valid = false;
    if (lead < 0x80) {
        valid = true;
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // A lower second byte would be overlong: E0 9F BF would give 0x7FF, which fits in two
        // bytes.
        if (lead == 0xE0)
            second_low = 0xA0;
        // ED A0 80 would be U+D800, the first surrogate.
        if (lead == 0xED)
            second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 8F BF BF would be U+FFFF, which fits in three bytes.
        if (lead == 0xF0)
            second_low = 0x90;
        // F4 90 80 80 would be 0x110000, just past the last code point.
        if (lead == 0xF4)
            second_high = 0x8F;
    } else {
        return 1;
    }
    std::size_t taken = 1;
    for (; taken < length; ++taken) {
        // A sequence cut off by the end counts as one part. The result is at least 1, so callers'
        // loops move on.
        if (pos + taken >= bytes.size())
            return taken;
        const std::uint8_t b = byte(pos + taken);
        const std::uint8_t low = taken == 1 ? second_low : 0x80;
        const std::uint8_t high = taken == 1 ? second_high : 0xBF;
        // The byte that does not fit is not counted, so the next scan starts on it: E2 82 41
        // returns 2, and the 41 survives as "A".
        if (b < low || b > high)
            return taken;
    }
    valid = true;
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        bool valid = false;
        pos += scan_sequence(bytes, pos, valid);
        if (!valid)
            return false;
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        bool valid = false;
        const std::size_t length = scan_sequence(bytes, pos, valid);
        if (valid)
            out.append(bytes.substr(pos, length));
        else
            append_utf8(out, REPLACEMENT);
        pos += length;
    }
    return out;
}

std::size_t lossy_character_length(std::string_view bytes, std::size_t at) {
    bool valid = false;
    return scan_sequence(bytes, at, valid);
}

void append_utf8(std::string& out, char32_t code_point) {
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF)
        code_point = REPLACEMENT;
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        // U+20AC becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

bool is_utf8_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

std::size_t utf8_sequence_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

CodePoint code_point_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A sequence cut short by the end of the text is clipped to the bytes there are.
    const std::size_t length = std::min(utf8_sequence_length(lead), text.size() - at);
    // The lead keeps the bits below its length marker: 5 of a two-byte lead, 4 of three, 3
    // of four.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return {value, length};
}

std::size_t code_point_start_before(std::string_view text, std::size_t end) {
    // An `end` of 0 would wrap around here.
    std::size_t start = end - 1;
    while (start > 0 && is_utf8_continuation(static_cast<unsigned char>(text[start])))
        --start;
    return start;
}

}  // namespace text
