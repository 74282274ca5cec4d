/*
 * Turns a failed test's outcome into bounded, printable text. failure_message picks the raw text,
 * shown_message decodes, cuts and escapes it, and first_line shortens that result further.
 */
#include "runner/github_actions/failure_text.hpp"

#include <fmt/format.h>

#include "runner/report/console_escape.hpp"
#include "text/utf8.hpp"

namespace runner::github_actions {
namespace {

// The longest start of valid UTF-8 `text` of at most `limit` bytes that ends between
// characters.
std::size_t cut_between_characters(std::string_view text, std::size_t limit) {
    // Returning early also keeps text[cut] below within range.
    if (limit >= text.size())
        return text.size();
    std::size_t cut = limit;
    // A continuation byte at the cut means it falls inside a character, so it moves back to that
    // character's first byte: "aé" is three bytes, and a limit of 2 gives 1.
    while (cut > 0 && text::is_utf8_continuation(static_cast<unsigned char>(text[cut])))
        --cut;
    return cut;
}

}  // namespace

std::string shown_message(std::string_view message, std::size_t limit) {
    // Decoding comes first because the cut needs valid UTF-8. The limit counts decoded bytes
    // before escaping: 20,000 ASCII bytes at a limit of 16,384 end in "[... 3616 more bytes]".
    const std::string decoded = text::decode_utf8_lossy(message);
    const std::size_t cut = cut_between_characters(decoded, limit);
    std::string shown;
    append_console_text(shown, std::string_view(decoded).substr(0, cut));
    if (cut < decoded.size())
        shown += fmt::format("[... {} more bytes]", decoded.size() - cut);
    return shown;
}

std::string first_line(std::string_view shown, std::size_t limit) {
    std::string_view line = shown.substr(0, shown.find('\n'));
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    const std::size_t cut = cut_between_characters(line, limit);
    std::string result(line.substr(0, cut));
    // The ellipsis adds three bytes beyond the limit.
    if (cut < line.size())
        result += "\xE2\x80\xA6";  // …
    return result;
}

std::string failure_message(const FinishedTest& test) {
    if (const auto* failed = std::get_if<OutcomeFailedWithMessage>(&test.outcome))
        return failed->message;
    if (test.failure)
        return test.failure->message;
    return test.captured_output;
}

}  // namespace runner::github_actions
