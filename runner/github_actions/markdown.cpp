/*
 * Escapes text for the two contexts of the job summary, Markdown and raw HTML, in one pass each.
 * The functions are not interchangeable, since backslashes do not escape characters in HTML.
 */
#include "runner/github_actions/markdown.hpp"

namespace runner::github_actions {
namespace {

// The four ranges cover ASCII punctuation only, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
bool is_ascii_punctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

}  // namespace

std::string inline_text(std::string_view text) {
    std::string cell;
    cell.reserve(text.size());
    for (const char c : text) {
        // A line break would end the table row or heading. CR and LF are replaced separately, so a
        // CRLF becomes two spaces.
        if (c == '\n' || c == '\r') {
            cell += ' ';
            continue;
        }
        if (is_ascii_punctuation(c))
            cell += '\\';
        cell += c;
    }
    return cell;
}

std::string html_text(std::string_view text) {
    std::string html;
    html.reserve(text.size());
    // Each input character is handled once, so the '&' that begins an added entity is not escaped
    // again.
    for (const char c : text) {
        switch (c) {
            case '&':
                html += "&amp;";
                break;
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            case '"':
                html += "&quot;";
                break;
            case '\'':
                html += "&#39;";
                break;
            default:
                html += c;
        }
    }
    return html;
}

}  // namespace runner::github_actions
