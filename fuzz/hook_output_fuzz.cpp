// What the tool under test prints, as the suite reads it: lossy UTF-8 decoding, trimming by
// White_Space, and the search for the "PreToolUse" envelope among JSON lines with its
// additionalContext.
//
// Input: the bytes of the tool's standard output.
//
// Decoding agrees with a decoder written from the definition; the White_Space tables agree
// with ICU's; trimming removes exactly the White_Space characters at either end; an envelope put in
// front of the output, whatever the output and whatever its additionalContext, is found and read
// back exactly, only the first envelope counts, a line nested deeper than the bound is not JSON,
// and the search finds what reading every line whole into a document and looking the members up
// finds.

#include <unicode/uchar.h>

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/support/envelope_reference.hpp"
#include "fuzz/support/property.hpp"
#include "fuzz/support/utf8_reference.hpp"
#include "fuzz/support/white_space.hpp"
#include "runner/report/json_escape.hpp"
#include "tests/hook_invocation.hpp"
#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace {

using fuzz::is_white_space;
using fuzz::WHITE_SPACE;

void check_decoding(std::string_view bytes, const std::string& text) {
    fuzz::expect(text == fuzz::reference_lossy_utf8(bytes),
                 "lossy decoding replaces each maximal ill-formed subpart by one U+FFFD");
    fuzz::expect(text::is_valid_utf8(text), "decoded text is valid UTF-8");
    fuzz::expect(text::is_valid_utf8(bytes) == (text == bytes),
                 "exactly valid UTF-8 passes unchanged");
}

// Whether every character of `text` (valid UTF-8) is White_Space.
bool all_white_space(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const text::CodePoint point = text::code_point_at(text, at);
        if (!is_white_space(point.value))
            return false;
        at += point.length;
    }
    return true;
}

void check_trimming(const std::string& text) {
    const std::string_view view = text;
    const std::string_view trimmed = text::trim_white_space(view);
    fuzz::expect(trimmed.data() >= view.data() &&
                     trimmed.data() + trimmed.size() <= view.data() + view.size(),
                 "trimming keeps a part of the text");
    const auto start = static_cast<std::size_t>(trimmed.data() - view.data());
    fuzz::expect(all_white_space(view.substr(0, start)) &&
                     all_white_space(view.substr(start + trimmed.size())),
                 "trimming removes only White_Space");
    if (trimmed.empty())
        return;
    const char32_t first = text::code_point_at(trimmed, 0).value;
    const char32_t last =
        text::code_point_at(trimmed, text::code_point_start_before(trimmed, trimmed.size())).value;
    fuzz::expect(!is_white_space(first) && !is_white_space(last),
                 "trimming removes all White_Space at both ends");
}

std::string utf8_of(char32_t c) {
    std::string bytes;
    text::append_utf8(bytes, c);
    return bytes;
}

// The envelope line with `context`, and with an extra member nesting it `depth` deep.
std::string envelope(const std::string& context, std::size_t depth = 2) {
    std::string line =
        R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":)";
    runner::append_json_string(line, context);
    return line + "},\"extra\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

// The envelope with the text as its context, wrapped in white space and a line end chosen
// by the text, in front of the text itself; and envelopes after which nothing may count.
void check_envelope_search(const std::string& text) {
    const std::string pad = utf8_of(WHITE_SPACE[text.size() % std::size(WHITE_SPACE)]);
    const std::string line_end = text.size() % 2 == 0 ? "\n" : "\r\n";
    const std::string first = pad + envelope(text) + pad + line_end + text;
    fuzz::expect(suite::extract_additional_context(first) == text,
                 "an envelope's additionalContext is read back exactly");

    const std::string without_context =
        R"({"hookSpecificOutput":{"hookEventName":"PreToolUse"}})" + line_end + envelope("later");
    fuzz::expect(!suite::extract_additional_context(without_context).has_value(),
                 "only the first envelope counts");

    // 2 to one past the bound, chosen by the text.
    const std::size_t depth = 2 + text.size() % suite::MAX_JSON_NESTING;
    const std::string nested = envelope("nested", depth) + line_end + envelope("after");
    fuzz::expect(suite::extract_additional_context(nested) ==
                     (depth <= suite::MAX_JSON_NESTING ? "nested" : "after"),
                 "a line is JSON up to the nesting bound, and not beyond it");

    const std::optional<std::string> found = suite::extract_additional_context(text);
    if (found)
        fuzz::expect(text::is_valid_utf8(*found), "a context found is valid UTF-8");
    fuzz::expect(found == fuzz::reference_additional_context(text, suite::MAX_JSON_NESTING),
                 "the search agrees with reading every line whole and looking the members up");
}

// The White_Space list written out here and the product's table, against ICU's copy of the
// Unicode data, for every code point once (the property has not changed in many versions).
void check_white_space_tables() {
    for (char32_t point = 0; point <= 0x10FFFF; ++point) {
        const bool icu = u_hasBinaryProperty(static_cast<UChar32>(point), UCHAR_WHITE_SPACE) != 0;
        if (is_white_space(point) != icu || text::is_white_space(point) != icu) {
            fuzz::property_failed(
                fmt::format("the White_Space tables agree with ICU (they do not on U+{:04X})",
                            static_cast<std::uint32_t>(point)));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    check_white_space_tables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = text::decode_utf8_lossy(bytes);
    check_decoding(bytes, text);
    check_trimming(text);
    check_envelope_search(text);
    return 0;
}
