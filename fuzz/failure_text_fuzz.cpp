// The text forms that failure reports and text reports show: the debug form of texts and
// optional texts, the failure report writer (thread name, source position and failure text
// of any size), and the grouped number form of benchmark summaries.
//
// Input (FuzzedDataProvider): a failure text, a thread name, a source file, a line and a
// column, a number; the debug form is taken of the failure text.
//
// The characters a debug form must escape are checked against ICU's copy of the Unicode
// data, every code point once at the start. A debug form reads back as the text (decoded
// lossily) and shows no character raw that it must escape; a failure report is exactly its header
// line and its text; a grouped number is the plain two-decimal form with a comma between groups of
// three digits.

#include <fuzzer/FuzzedDataProvider.h>

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/capture.hpp"
#include "failure/assertion.hpp"
#include "failure/debug_form.hpp"
#include "failure/thread_name.hpp"
#include "fuzz/support/caught_failure.hpp"
#include "fuzz/support/debug_escape_reference.hpp"
#include "fuzz/support/property.hpp"
#include "fuzz/support/utf8_reference.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/threads/thread_info.hpp"
#include "runner/report/text_forms.hpp"
#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace {

// The characters that have a short escape, and what follows the backslash.
std::optional<char32_t> short_escape(char c) {
    switch (c) {
        case '0':
            return U'\0';
        case 't':
            return U'\t';
        case 'n':
            return U'\n';
        case 'r':
            return U'\r';
        case '\\':
            return U'\\';
        case '"':
            return U'"';
        default:
            return std::nullopt;
    }
}

using fuzz::EscapeReference;

bool has_short_escape(char32_t c) {
    return c == U'\0' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\\' || c == U'"';
}

// Control characters (Cc), and the separators and spaces other than U+0020 (Zl, Zp, Zs):
// characters a debug form never shows raw, whatever the Unicode tables say.
bool never_raw(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Reads a debug form back into its text; fails the property on anything malformed.
std::string read_debug_form(std::string_view form) {
    fuzz::expect(form.size() >= 2 && form.front() == '"' && form.back() == '"',
                 "a debug form is quoted");
    const std::string_view inner = form.substr(1, form.size() - 2);
    std::string text;
    std::size_t at = 0;
    while (at < inner.size()) {
        if (inner[at] != '\\') {
            const text::CodePoint point = text::code_point_at(inner, at);
            fuzz::expect(point.value != U'"', "a double quote is escaped");
            fuzz::expect(!never_raw(point.value) &&
                             fuzz::debug_escape_reference(point.value) != EscapeReference::Escaped,
                         "a character that needs an escape is not shown raw");
            text.append(inner.substr(at, point.length));
            at += point.length;
            continue;
        }
        fuzz::expect(at + 1 < inner.size(), "a backslash is followed by its escape");
        if (const auto escaped = short_escape(inner[at + 1])) {
            text::append_utf8(text, *escaped);
            at += 2;
            continue;
        }
        fuzz::expect(inner.substr(at + 1, 2) == "u{", "an escape is short or \\u{...}");
        const std::size_t close = inner.find('}', at + 3);
        fuzz::expect(close != std::string_view::npos, "a \\u{ escape is closed");
        const std::string_view hex = inner.substr(at + 3, close - at - 3);
        fuzz::expect(!hex.empty() && hex.size() <= 6 && hex.front() != '0' &&
                         hex.find_first_not_of("0123456789abcdef") == std::string_view::npos,
                     "a \\u{ escape is lowercase hex without leading zeros");
        const auto code = static_cast<char32_t>(std::stoul(std::string(hex), nullptr, 16));
        fuzz::expect(!has_short_escape(code) && (code < 0x20 || code >= 0x7F),
                     "\\u{ escapes only what has no shorter form");
        fuzz::expect(fuzz::debug_escape_reference(code) != EscapeReference::Raw || never_raw(code),
                     "\\u{ escapes only characters that need it");
        text::append_utf8(text, code);
        at = close + 1;
    }
    return text;
}

void check_debug_forms(const std::string& text) {
    const std::string form = failure::debug_text(text);
    fuzz::expect(text::is_valid_utf8(form), "a debug form is valid UTF-8");
    fuzz::expect(read_debug_form(form) == fuzz::reference_lossy_utf8(text),
                 "a debug form reads back as the text");
    fuzz::expect(failure::debug_optional(text) == "Some(" + form + ")",
                 "a present optional text shows its debug form");
    fuzz::expect(failure::debug_optional(std::nullopt) == "None", "an absent one shows None");
}

void check_failure_report(const std::string& message, const std::string& thread_name,
                          const std::string& file, std::uint32_t line, std::uint32_t column) {
    const failure::ThreadNameLoan name(thread_name);
    const auto buffer = std::make_shared<capture::CaptureBuffer>();
    {
        const capture::CaptureLoan loan(buffer);
        try {
            failure::raise_failure(message, {file.c_str(), line, column});
        } catch (const failure::AssertionFailure& raised) {
            failure::failure_caught();
            fuzz::expect(raised.message() == message, "the failure carries its text");
        }
    }
    std::string shown_file = file;
    for (char& c : shown_file)
        if (c == '/' || c == '\\')
            c = platform::path_separator();
    const std::string expected =
        fmt::format("\nthread '{}' ({}) panicked at {}:{}:{}:\n{}\n", thread_name,
                    platform::current_thread_id(), shown_file, line, column, message);
    fuzz::expect(buffer->contents() == expected,
                 "a failure report is its header line and its text, whole");
}

void check_grouped_number(double value) {
    const std::string grouped = runner::thousands_form(value);
    const std::string plain = fmt::format("{:.2f}", value);
    std::string without_commas;
    for (char c : grouped)
        if (c != ',')
            without_commas += c;
    fuzz::expect(without_commas == plain, "grouping only adds commas");
    const std::size_t point = grouped.find('.');
    if (point == std::string::npos)
        return;  // not a finite number
    const std::size_t sign = grouped.front() == '-' ? 1 : 0;
    std::size_t commas = 0;
    for (std::size_t comma = grouped.find(','); comma != std::string::npos;
         comma = grouped.find(',', comma + 1)) {
        fuzz::expect((point - comma - 1) % 4 == 3, "commas stand between groups of three");
        ++commas;
    }
    const std::size_t digits = point - sign - commas;
    fuzz::expect(commas == (digits - 1) / 3, "every group of three has its comma");
}

}  // namespace

// The product's table against the reference, for every code point the reference decides.
void check_escape_table() {
    for (char32_t point = 0; point <= 0x110000; ++point) {
        const EscapeReference reference = fuzz::debug_escape_reference(point);
        if (reference == EscapeReference::Undecided)
            continue;
        if (text::needs_debug_escape(point) != (reference == EscapeReference::Escaped)) {
            fuzz::property_failed(
                fmt::format("the escape table agrees with ICU (it does not on U+{:04X})",
                            static_cast<std::uint32_t>(point)));
        }
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::settle_failure_reports();
    check_escape_table();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::string message = provider.ConsumeRandomLengthString();
    const std::string thread_name = provider.ConsumeRandomLengthString();
    // A source file name ends at its first NUL, as the compiler records it.
    const std::string file = provider.ConsumeRandomLengthString().c_str();
    const auto line = provider.ConsumeIntegral<std::uint32_t>();
    const auto column = provider.ConsumeIntegral<std::uint32_t>();
    // Benchmark figures in nanoseconds; far larger ones only slow the run down, since their
    // two-decimal form is computed with big integers.
    const double number = provider.ConsumeFloatingPointInRange<double>(-1e21, 1e21);

    check_debug_forms(message);
    check_failure_report(message, thread_name, file, line, column);
    check_grouped_number(number);
    return 0;
}
