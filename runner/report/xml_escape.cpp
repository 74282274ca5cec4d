#include "runner/report/xml_escape.hpp"

#include <cstddef>
#include <cstdint>

#include "text/utf8.hpp"

namespace runner {
namespace {

constexpr std::string_view NONCHARACTER_FFFE = "\xEF\xBF\xBE";
constexpr std::string_view NONCHARACTER_FFFF = "\xEF\xBF\xBF";

void append_visible_escape(std::string& out, std::uint32_t code) {
    constexpr std::string_view HEX = "0123456789abcdef";
    out += "\\u{";
    int shift = 28;
    while (shift > 0 && (code >> shift) == 0)
        shift -= 4;
    for (; shift >= 0; shift -= 4)
        out.push_back(HEX[(code >> shift) & 0xF]);
    out.push_back('}');
}

// When the character starting at `at` of valid UTF-8 is one XML cannot carry, appends
// its visible escape and returns its length in bytes; otherwise returns 0. Tab, line feed
// and carriage return are legal characters and left to the caller. A lead byte 0xEF
// always starts a character, so the noncharacters can be matched on bytes.
std::size_t append_if_not_carried(std::string& out, std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
        append_visible_escape(out, byte);
        return 1;
    }
    if (byte == 0xEF) {
        const std::string_view rest = text.substr(at, 3);
        if (rest == NONCHARACTER_FFFE || rest == NONCHARACTER_FFFF) {
            append_visible_escape(out, rest == NONCHARACTER_FFFE ? 0xFFFE : 0xFFFF);
            return 3;
        }
    }
    return 0;
}

// Builds character data from CDATA sections and character references. A section left
// empty between two references is dropped; the first and the last are always written,
// so plain output keeps its long-standing form.
class CdataBuilder {
  public:
    std::string& section() { return section_; }

    // Ends the current section, then writes `reference` (if any) after it.
    void end_section(std::string_view reference = {}) {
        if (!section_.empty() || result_.empty()) {
            result_ += "<![CDATA[";
            result_ += section_;
            result_ += "]]>";
            section_.clear();
        }
        result_ += reference;
    }

    std::string finish() {
        result_ += "<![CDATA[";
        result_ += section_;
        result_ += "]]>";
        return std::move(result_);
    }

  private:
    std::string result_;
    std::string section_;
};

}  // namespace

std::string xml_attribute_escape(std::string_view text) {
    const std::string decoded = text::decode_utf8_lossy(text);
    std::string escaped;
    escaped.reserve(decoded.size());
    std::size_t at = 0;
    while (at < decoded.size()) {
        if (const std::size_t length = append_if_not_carried(escaped, decoded, at)) {
            at += length;
            continue;
        }
        const char c = decoded[at++];
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\n':
                escaped += "&#xA;";
                break;
            case '\r':
                escaped += "&#xD;";
                break;
            case '\t':
                escaped += "&#x9;";
                break;
            default:
                escaped.push_back(c);
        }
    }
    return escaped;
}

// The sections are built structurally rather than by rewriting the text, so output that
// itself contains "<![CDATA[" cannot be mistaken for an empty section of our own.
std::string cdata_output_section(std::string_view output) {
    const std::string text = text::decode_utf8_lossy(output);
    const std::string_view view = text;
    CdataBuilder builder;
    std::size_t at = 0;
    while (at < view.size()) {
        if (view.substr(at, 3) == "]]>") {
            // "]]" ends one section and ">" starts the next: the sequence never stands
            // inside a section.
            builder.section() += "]]";
            builder.end_section();
            builder.section() += '>';
            at += 3;
        } else if (view.substr(at, 2) == "<?") {
            // Split so no reader takes it for a processing instruction.
            builder.section() += '<';
            builder.end_section();
            builder.section() += '?';
            at += 2;
        } else if (view[at] == '\n') {
            builder.end_section("&#xA;");
            ++at;
        } else if (view[at] == '\r') {
            // A raw carriage return would be read back as a line feed.
            builder.end_section("&#xD;");
            ++at;
        } else if (const std::size_t length = append_if_not_carried(builder.section(), view, at)) {
            at += length;
        } else {
            builder.section().push_back(view[at]);
            ++at;
        }
    }
    return builder.finish();
}

}  // namespace runner
