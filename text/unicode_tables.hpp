#pragma once
// Character properties from the Unicode Character Database (version 17.0), generated into
// unicode_tables.cpp by tools/unicode/generate_tables.mjs.

namespace text {

// True for the characters the debug form of a text writes as \u{..}: Grapheme_Extend
// above U+02FF, and the general categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs except
// U+0020 SPACE. Values above U+10FFFF count as unassigned.
bool needs_debug_escape(char32_t point);

// The White_Space property.
bool is_white_space(char32_t point);

}  // namespace text
