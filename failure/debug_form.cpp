/*
 * Turns strings, optionals, exit statuses and I/O errors into the text that failure messages show.
 * The quoted forms go through debug_text, which repairs the bytes and then escapes them one code
 * point at a time, while the record helpers add names and braces around values already rendered.
 * An I/O error is laid out by its shape, in a debug form and a plain display form. Nothing here
 * keeps state between calls.
 */
#include "failure/debug_form.hpp"

#include <fmt/format.h>

#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace failure {
namespace {

// Appends one code point. The named escapes come first, so the printable ASCII test below never
// sees a quote or backslash; only what is left needs the table lookup.
void append_escaped(std::string& out, char32_t point, std::string_view encoded) {
    switch (point) {
        case U'\0':
            out += "\\0";
            return;
        case U'\t':
            out += "\\t";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\\':
            out += "\\\\";
            return;
        case U'"':
            out += "\\\"";
            return;
        default:
            break;
    }
    if (point >= 0x20 && point < 0x7F) {
        out.push_back(static_cast<char>(point));
    } else if (text::needs_debug_escape(point)) {
        out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(point));
    } else {
        out += encoded;
    }
}

}  // namespace

std::string debug_text(std::string_view text) {
    // Decoding first means the loop meets only well-formed sequences, and each step moves on by a
    // whole code point.
    const std::string valid = text::decode_utf8_lossy(text);
    std::string out;
    // Room for the text and its two quotes; escapes may still make it grow.
    out.reserve(valid.size() + 2);
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < valid.size()) {
        const text::CodePoint point = text::code_point_at(valid, pos);
        append_escaped(out, point.value, std::string_view(valid).substr(pos, point.length));
        pos += point.length;
    }
    out.push_back('"');
    return out;
}

std::string debug_optional(const std::optional<std::string>& value) {
    if (!value.has_value())
        return "None";
    return "Some(" + debug_text(*value) + ")";
}

// An exit code wins over a signal. With no code and signal 9 the result is
// ExitStatus(ExitStatus(signal: 9)).
std::string debug_exit_status(const platform::ExitStatus& status) {
    if (status.code.has_value())
        return fmt::format("ExitStatus(ExitStatus({}))", *status.code);
    if (status.signal.has_value())
        return fmt::format("ExitStatus(ExitStatus(signal: {}))", *status.signal);
    return "ExitStatus(ExitStatus(unknown))";
}

// Values are inserted as given, so a caller must quote text beforehand.
std::string debug_record(std::string_view name, std::initializer_list<DebugField> fields) {
    std::string out(name);
    if (fields.size() == 0)
        return out;
    out += " { ";
    bool first = true;
    for (const auto& [field_name, value_debug] : fields) {
        if (!first)
            out += ", ";
        first = false;
        out += field_name;
        out += ": ";
        out += value_debug;
    }
    out += " }";
    return out;
}

std::string debug_record_unnamed(std::string_view name, std::string_view field_debug) {
    return fmt::format("{}({})", name, field_debug);
}

std::string debug_io_error(const platform::IoError& error) {
    const std::string kind(platform::kind_name(error.kind()));
    switch (error.shape()) {
        case platform::IoError::Shape::Os: {
            // An absent code is shown as 0, and the message is then looked up for 0 too.
            const std::int32_t code = error.os_code().value_or(0);
            return debug_record("Os", {{"code", std::to_string(code)},
                                       {"kind", kind},
                                       {"message", debug_text(platform::os_error_message(code))}});
        }
        case platform::IoError::Shape::Kind:
            return debug_record_unnamed("Kind", kind);
        case platform::IoError::Shape::Message:
            return debug_record("Error", {{"kind", kind}, {"message", debug_text(error.text())}});
        case platform::IoError::Shape::Custom:
            // The custom error's text goes in without quotes or escapes, unlike the Message shape
            // above.
            return debug_record("Custom", {{"kind", kind}, {"error", error.text()}});
    }
    // Reached only when the shape matches no case; the kind alone is shown.
    return kind;
}

std::string display_io_error(const platform::IoError& error) {
    switch (error.shape()) {
        case platform::IoError::Shape::Os: {
            const std::int32_t code = error.os_code().value_or(0);
            return fmt::format("{} (os error {})", platform::os_error_message(code), code);
        }
        case platform::IoError::Shape::Kind:
            return std::string(platform::kind_description(error.kind()));
        case platform::IoError::Shape::Message:
            return error.text();
        case platform::IoError::Shape::Custom:
            // Display asks for the inner error's own wording, where the debug form uses text().
            return error.inner_display();
    }
    return std::string(platform::kind_description(error.kind()));
}

}  // namespace failure
