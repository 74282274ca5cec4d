#pragma once
// Finding the tool's answer envelope among the lines of its standard output.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace suite {

// Arrays and objects a line of standard output may nest to be read as JSON. RFC 8259 lets a
// reader limit the depth; the search reads each line as a stream of events and keeps only
// the members it looks for, so the bound caps the parser's stack, not the line's size.
inline constexpr std::size_t MAX_JSON_NESTING = 128;

// The additionalContext of the first "PreToolUse" envelope line of standard output: a line
// that, trimmed of White_Space, is one JSON object whose member "hookSpecificOutput" (the
// last one, where a name repeats) is an object whose "hookEventName" is the string
// "PreToolUse". Nothing when that envelope's additionalContext is missing or not a string.
// A line nested deeper than MAX_JSON_NESTING counts as one that is not JSON.
//
// One pass over each line, parsed at most once and never built into a document; a line
// that cannot be the envelope is passed over without being parsed at all.
std::optional<std::string> extract_additional_context(std::string_view stdout_text);

}  // namespace suite
