#include "runner/report/console_escape.hpp"

#include <fmt/format.h>

namespace runner {
namespace {

constexpr unsigned char C1_LEAD = 0xC2;  // U+0080 to U+00BF in UTF-8
constexpr unsigned char C1_LAST = 0x9F;  // continuation byte of U+009F

// The length of the control character at `at`, or 0 when none starts there.
std::size_t control_length(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\n' || byte == '\t')
        return 0;
    if (byte == '\r')
        return at + 1 < text.size() && text[at + 1] == '\n' ? 0 : 1;
    if (byte < 0x20 || byte == 0x7F)
        return 1;
    if (byte == C1_LEAD && at + 1 < text.size() &&
        static_cast<unsigned char>(text[at + 1]) <= C1_LAST)
        return 2;  // a valid text's 0xC2 is followed by a continuation byte, 0x80 or more
    return 0;
}

}  // namespace

void append_console_text(std::string& out, std::string_view text) {
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::size_t length = control_length(text, at);
        if (length == 0)
            continue;
        out.append(text, copied, at - copied);
        const unsigned point = length == 1 ? static_cast<unsigned char>(text[at])
                                           : static_cast<unsigned char>(text[at + 1]);
        fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", point);
        at += length - 1;
        copied = at + 1;
    }
    out.append(text, copied, text.size() - copied);
}

}  // namespace runner
