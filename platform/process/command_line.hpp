#pragma once
// The Windows command line: one string that the started program splits into its arguments.
// Portable, so that the rules are tested on every system; Char is char16_t or wchar_t.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a command line as the C runtime does, the program name first:
// - the program name ends at the first space or tab outside double quotes; the quotes are
//   dropped and backslashes are ordinary characters in it;
// - the arguments are separated by spaces and tabs outside double quotes; 2n backslashes
//   before a double quote stand for n backslashes and the quote opens or closes a quoted
//   part; 2n+1 backslashes before it stand for n backslashes and a literal quote; inside a
//   quoted part two double quotes stand for one literal quote; other backslashes are
//   literal; a quoted part left open runs to the end of the line.
// An empty line gives one empty program name.
template <typename Char>
std::vector<std::basic_string<Char>> split_command_line(std::basic_string_view<Char> line);

// The inverse: a command line that split_command_line takes back to exactly `program` and
// `arguments`. The program name is always quoted; it can hold no double quote (there is no
// way to write one in it), which the caller checks.
template <typename Char>
std::basic_string<Char> join_command_line(std::basic_string_view<Char> program,
                                          const std::vector<std::basic_string<Char>>& arguments);

}  // namespace platform
