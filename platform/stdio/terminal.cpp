/*
 * Recognises pseudo-terminal pipe names by eating the name from the left, one part at a time. Each
 * helper shortens the caller's view when its part matches, and the first part that fails ends the
 * check.
 */
#include "platform/stdio/terminal.hpp"

namespace platform {
namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Consumes `prefix` from the front of `text`.
bool take(std::string_view& text, std::string_view prefix) {
    // The view stays untouched on a mismatch, so alternatives such as "msys-" and "cygwin-" can be
    // tried in turn with &&.
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// Consumes one or more characters satisfying `accept`.
template <typename Accept>
bool take_run(std::string_view& text, Accept accept) {
    std::size_t length = 0;
    while (length < text.size() && accept(text[length]))
        ++length;
    text.remove_prefix(length);
    return length > 0;
}

}  // namespace

// \{msys|cygwin}-{hex}-pty{N}-{to|from}-master, with an optional trailing suffix.
bool is_msys_pty_pipe_name(std::string_view name) {
    if (!take(name, "\\"))
        return false;
    if (!take(name, "msys-") && !take(name, "cygwin-"))
        return false;
    // The run stops at the '-' before "pty", as that is no hex digit.
    if (!take_run(name, is_hex_digit))
        return false;
    if (!take(name, "-pty"))
        return false;
    if (!take_run(name, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    if (!take(name, "-to-master") && !take(name, "-from-master"))
        return false;
    // Whatever remains in the view is the optional suffix and is accepted.
    return true;
}

}  // namespace platform
