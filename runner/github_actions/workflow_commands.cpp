/*
 * Formats workflow command lines and the tokens that switch command processing off and on. Text
 * from callers passes through one shared escaper, except tokens, which are written as given.
 */
#include "runner/github_actions/workflow_commands.hpp"

#include <fmt/format.h>

#include "platform/files/random.hpp"

namespace runner::github_actions {
namespace {

// Escapes '%', CR and LF, and in property values also ':' and ','.
std::string escaped(std::string_view text, bool property) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            // The percent sign is escaped too, so that a literal "%0A" in the text becomes "%250A"
            // and is not read back as a line break.
            case '%':
                out += "%25";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            case ':':
                out += property ? "%3A" : ":";
                break;
            case ',':
                out += property ? "%2C" : ",";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string escape_data(std::string_view text) {
    return escaped(text, false);
}

std::string escape_property(std::string_view text) {
    return escaped(text, true);
}

std::string annotation_command(const Annotation& annotation) {
    std::string line = annotation.level == AnnotationLevel::Error ? "::error " : "::warning ";
    if (annotation.file) {
        line += "file=" + escape_property(*annotation.file) + ",";
        if (annotation.line != 0)
            line += fmt::format("line={},", annotation.line);
    }
    line += "title=" + escape_property(annotation.title);
    line += "::";
    line += escape_data(annotation.message);
    line += '\n';
    return line;
}

std::string group_command(std::string_view name) {
    return "::group::" + escape_data(name) + "\n";
}

std::string stop_commands(std::string_view token) {
    return fmt::format("::stop-commands::{}\n", token);
}

std::string resume_commands(std::string_view token) {
    return fmt::format("::{}::\n", token);
}

std::optional<std::string> unguessable_token() {
    const auto high = platform::secure_random_u64();
    const auto low = platform::secure_random_u64();
    // Both halves are required; one successful draw alone gives no token.
    if (!high || !low)
        return std::nullopt;
    // Zero padding keeps the token at 32 digits even when a half has leading zeros.
    return fmt::format("{:016x}{:016x}", *high, *low);
}

}  // namespace runner::github_actions
