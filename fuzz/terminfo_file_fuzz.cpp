// Compiled terminal descriptions, as found through TERM, TERMINFO and TERMINFO_DIRS: the
// legacy and the extended-number format, and the colour operations that evaluate the
// parameter strings of a description.
//
// Input: the bytes of a description file.
//
// A description that parses is compiled again from what was read and must read back the
// same; its colour operations must either write bytes or fail with invalid data.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/property.hpp"
#include "runner/terminal/report_output.hpp"
#include "runner/terminal/terminfo.hpp"
#include "runner/terminal/terminfo_terminal.hpp"
#include "selftest/console/compiled_description.hpp"
#include "selftest/support/write_log.hpp"

namespace {

constexpr std::uint16_t EXTENDED_NUMBER_MAGIC = 01036;
// Field sizes of the format are signed 16-bit numbers.
constexpr std::size_t MAX_FIELD_SIZE = 0x7FFF;

std::string joined_names(const runner::TermInfo& info) {
    std::string names;
    for (std::size_t i = 0; i < info.names.size(); ++i)
        names += (i == 0 ? "" : "|") + info.names[i];
    return names;
}

// The description as the test helper that writes description files takes it.
console_test::DescriptionSource source_of(const runner::TermInfo& info, bool wide_numbers) {
    console_test::DescriptionSource source;
    source.names = joined_names(info);
    source.booleans = info.booleans;
    source.wide_numbers = wide_numbers;
    for (std::size_t i = 0; i < info.numbers.size(); ++i)
        if (info.numbers[i])
            source.numbers[i] = *info.numbers[i];
    for (std::size_t i = 0; i < info.strings.size(); ++i)
        if (info.strings[i])
            source.strings[i] = *info.strings[i];
    return source;
}

// Whether a compiled copy fits the format's 16-bit sizes (sharing strings, the original
// may be smaller than its copy).
bool fits_the_format(const console_test::DescriptionSource& source) {
    std::size_t table = 0;
    for (const auto& [index, value] : source.strings)
        table += value.size() + 1;
    const std::size_t strings = source.strings.empty() ? 0 : source.strings.rbegin()->first + 1;
    const std::size_t numbers = source.numbers.empty() ? 0 : source.numbers.rbegin()->first + 1;
    return source.names.size() + 1 <= MAX_FIELD_SIZE && table <= MAX_FIELD_SIZE &&
           strings <= MAX_FIELD_SIZE && numbers <= MAX_FIELD_SIZE &&
           source.booleans.size() <= MAX_FIELD_SIZE;
}

bool same_description(const runner::TermInfo& a, const runner::TermInfo& b) {
    if (a.names != b.names)
        return false;
    const std::size_t booleans = std::max(a.booleans.size(), b.booleans.size());
    for (std::size_t i = 0; i < booleans; ++i) {
        const bool in_a = i < a.booleans.size() && a.booleans[i];
        const bool in_b = i < b.booleans.size() && b.booleans[i];
        if (in_a != in_b)
            return false;
    }
    for (std::size_t i = 0; i < std::max(a.numbers.size(), b.numbers.size()); ++i)
        if (a.number(i) != b.number(i))
            return false;
    for (std::size_t i = 0; i < std::max(a.strings.size(), b.strings.size()); ++i) {
        const std::string* in_a = a.string(i);
        const std::string* in_b = b.string(i);
        if ((in_a == nullptr) != (in_b == nullptr) || (in_a != nullptr && *in_a != *in_b))
            return false;
    }
    return true;
}

void check_round_trip(std::string_view bytes, const runner::TermInfo& info) {
    const bool wide = static_cast<std::uint8_t>(bytes[0]) == (EXTENDED_NUMBER_MAGIC & 0xFF);
    const console_test::DescriptionSource source = source_of(info, wide);
    if (!fits_the_format(source))
        return;
    const auto again = runner::parse_terminfo(console_test::compile_description(source));
    fuzz::expect(again.has_value(), "a description compiled from one read back parses");
    fuzz::expect(same_description(info, *again), "a description reads back the same");
}

// Each colour operation either writes its bytes or fails with invalid data, and one that
// says it had no effect writes nothing.
void check_colour_operations(const runner::TermInfo& info) {
    std::vector<std::string> writes;
    const auto terminal =
        runner::make_terminfo_terminal(std::make_unique<selftest::WriteLog>(writes), info);
    for (unsigned color = 0; color < 16; ++color) {
        const std::size_t before = writes.size();
        const auto changed = terminal->set_foreground(color);
        if (!changed.ok()) {
            fuzz::expect(changed.error().kind() == platform::ErrorKind::InvalidData,
                         "a colour that cannot be set is invalid data");
        } else if (!changed.value()) {
            fuzz::expect(writes.size() == before, "a colour without effect writes nothing");
        }
    }
    const std::size_t before = writes.size();
    const auto reset = terminal->reset();
    if (!reset.ok()) {
        fuzz::expect(reset.error().kind() == platform::ErrorKind::InvalidData,
                     "a reset that cannot be done is invalid data");
    } else if (!reset.value()) {
        fuzz::expect(writes.size() == before, "a reset without effect writes nothing");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto info = runner::parse_terminfo(bytes);
    if (!info)
        return 0;
    check_round_trip(bytes, *info);
    check_colour_operations(*info);
    return 0;
}
