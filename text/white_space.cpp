/*
 * Trims by narrowing a view, first from the front and then from the back, one code point at a
 * time; the result still points into the caller's characters.
 */
#include "text/white_space.hpp"

#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace text {

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const text::CodePoint first = text::code_point_at(text, 0);
        if (!is_white_space(first.value))
            break;
        text.remove_prefix(first.length);
    }
    // Text that was all white space is empty by now, so `end` below is above 0.
    while (!text.empty()) {
        const std::size_t start = text::code_point_start_before(text, text.size());
        if (!is_white_space(text::code_point_at(text, start).value))
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace text
