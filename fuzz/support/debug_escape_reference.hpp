#pragma once
// Which characters a debug form writes as \u{..}, from the system's ICU: a copy of the
// Unicode Character Database the product's generated tables never read. The rule: the
// characters with Grapheme_Extend above U+02FF, and those of the general categories Cc, Cf,
// Cs, Co, Cn, Zl, Zp and Zs except U+0020 SPACE.
//
// ICU may know an older Unicode version than the tables do. A character it does not know
// (Cn there) may have been assigned since, and the few whose properties changed since are
// listed; neither decides anything.

#include <unicode/uchar.h>

#include <algorithm>
#include <iterator>

namespace fuzz {

enum class EscapeReference { Escaped, Raw, Undecided };

// Characters whose properties changed after Unicode 15.0: the spacing marks that Unicode
// 16.0 made Grapheme_Extend, and U+1171E AHOM CONSONANT SIGN MEDIAL RA, which it made a
// spacing mark without Grapheme_Extend.
inline constexpr char32_t CHANGED_AFTER_UNICODE_15[] = {
    0x0CC0,  0x0CC7,  0x0CC8,  0x0CCA,  0x0CCB,  0x1715,  0x1734,  0x1B3B,  0x1B3D,
    0x1B43,  0x1B44,  0x1BAA,  0x1BF2,  0x1BF3,  0xA953,  0xA9C0,  0x111C0, 0x11235,
    0x1134D, 0x116B6, 0x1171E, 0x1193D, 0x11F41, 0x16FF0, 0x16FF1, 0x1D166, 0x1D16D,
};

inline EscapeReference debug_escape_reference(char32_t point) {
    if (point > 0x10FFFF)
        return EscapeReference::Escaped;
    if (std::find(std::begin(CHANGED_AFTER_UNICODE_15), std::end(CHANGED_AFTER_UNICODE_15),
                  point) != std::end(CHANGED_AFTER_UNICODE_15))
        return EscapeReference::Undecided;
    const auto character = static_cast<UChar32>(point);
    switch (u_charType(character)) {
        case U_UNASSIGNED:
            return EscapeReference::Undecided;
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return EscapeReference::Escaped;
        case U_SPACE_SEPARATOR:
            return point == U' ' ? EscapeReference::Raw : EscapeReference::Escaped;
        default:
            break;
    }
    return point > 0x2FF && u_hasBinaryProperty(character, UCHAR_GRAPHEME_EXTEND)
               ? EscapeReference::Escaped
               : EscapeReference::Raw;
}

}  // namespace fuzz
