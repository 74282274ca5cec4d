/*
 * Converts between a Windows command line and its arguments in both directions. Joining quotes the
 * program name as it is and passes each argument through append_quoted, which adds quotes and
 * backslashes only where splitting would otherwise read the text differently. Splitting scans once
 * from left to right with one index, first by the program name's simpler rules and then by those
 * for arguments. A change to the quoting on one side needs its match on the other.
 */
#include "platform/process/command_line.hpp"

#include <cstddef>

namespace platform {
namespace {

template <typename Char>
constexpr bool is_blank(Char c) {
    return c == Char(' ') || c == Char('\t');
}

template <typename Char>
void append_quoted(std::basic_string<Char>& line, const std::basic_string<Char>& argument) {
    constexpr Char BACKSLASH = Char('\\');
    constexpr Char QUOTE = Char('"');
    // An empty argument needs quotes, or it would disappear between the blanks. Backslashes alone
    // need none, since they are literal unless a quote follows.
    const bool plain = !argument.empty() && argument.find_first_of(std::basic_string<Char>{
                                                Char(' '), Char('\t'), Char('\n'), Char('\v'),
                                                QUOTE}) == std::basic_string<Char>::npos;
    if (plain) {
        line += argument;
        return;
    }
    line += QUOTE;
    // Counts the run of backslashes not yet written, because how many to write depends on the
    // character after it. For a\"b the one backslash becomes three before the quote.
    std::size_t backslashes = 0;
    for (const Char c : argument) {
        if (c == BACKSLASH) {
            ++backslashes;
            continue;
        }
        // Backslashes are doubled only where a quote follows them.
        line.append(c == QUOTE ? backslashes * 2 + 1 : backslashes, BACKSLASH);
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, BACKSLASH);  // before the closing quote
    line += QUOTE;
}

}  // namespace

template <typename Char>
std::vector<std::basic_string<Char>> split_command_line(std::basic_string_view<Char> line) {
    constexpr Char BACKSLASH = Char('\\');
    constexpr Char QUOTE = Char('"');
    std::vector<std::basic_string<Char>> arguments;
    std::size_t at = 0;

    std::basic_string<Char> program;
    bool quoted = false;
    for (; at < line.size() && (quoted || !is_blank(line[at])); ++at) {
        if (line[at] == QUOTE)
            quoted = !quoted;
        else
            program += line[at];
    }
    arguments.push_back(std::move(program));

    for (;;) {
        while (at < line.size() && is_blank(line[at]))
            ++at;
        // Checked after the blanks are skipped, so trailing blanks add no empty argument, while ""
        // still does.
        if (at == line.size())
            return arguments;
        std::basic_string<Char> argument;
        quoted = false;
        while (at < line.size()) {
            std::size_t backslashes = 0;
            while (at < line.size() && line[at] == BACKSLASH) {
                ++backslashes;
                ++at;
            }
            if (at < line.size() && line[at] == QUOTE) {
                // Three backslashes and a quote give one backslash and a literal quote; two give
                // one backslash, and the quote opens or closes a quoted part.
                argument.append(backslashes / 2, BACKSLASH);
                if (backslashes % 2 == 1) {
                    argument += QUOTE;
                } else if (quoted && at + 1 < line.size() && line[at + 1] == QUOTE) {
                    argument += QUOTE;
                    // Steps onto the second quote of the pair; the shared step below then passes
                    // it, and the quoted part stays open.
                    ++at;
                } else {
                    quoted = !quoted;
                }
                ++at;
                continue;
            }
            argument.append(backslashes, BACKSLASH);
            if (at == line.size() || (!quoted && is_blank(line[at])))
                break;
            argument += line[at];
            ++at;
        }
        arguments.push_back(std::move(argument));
    }
}

template <typename Char>
std::basic_string<Char> join_command_line(std::basic_string_view<Char> program,
                                          const std::vector<std::basic_string<Char>>& arguments) {
    std::basic_string<Char> line;
    // No backslash is doubled here, even before the closing quote, because splitting takes them as
    // ordinary characters in the program name.
    line += Char('"');
    line += program;
    line += Char('"');
    for (const std::basic_string<Char>& argument : arguments) {
        line += Char(' ');
        append_quoted(line, argument);
    }
    return line;
}

// The template bodies are in this source file, so other files can link only to the character types
// instantiated here.
template std::vector<std::u16string> split_command_line(std::u16string_view);
template std::vector<std::wstring> split_command_line(std::wstring_view);
template std::u16string join_command_line(std::u16string_view, const std::vector<std::u16string>&);
template std::wstring join_command_line(std::wstring_view, const std::vector<std::wstring>&);

}  // namespace platform
