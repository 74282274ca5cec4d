/*
 * Lays out a terminal description in the compiled terminfo format: six 16-bit header fields,
 * names, flags, padding, numbers, string offsets and the string table. compile_description
 * collects the strings and their offsets first, because the header gives the table's size before
 * the table itself is written. Capabilities are addressed by index, so a number or string left out
 * below the highest index still takes a slot, holding -1.
 */
#pragma once
// Builds compiled terminal description files byte by byte, so tests can make descriptions
// the system does not ship (no colours, no reset) and damage them on purpose.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace console_test {

struct DescriptionSource {
    std::string names = "test-term|a terminal for tests";
    std::vector<bool> booleans;
    std::map<std::size_t, std::int32_t> numbers;  // index -> value
    std::map<std::size_t, std::string> strings;   // index -> capability
    bool wide_numbers = false;                    // the extended-number format
};

// Low byte first; -1 comes out as FF FF.
inline void put_u16(std::string& out, std::int32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void put_u32(std::string& out, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string compile_description(const DescriptionSource& source) {
    // The highest index decides the count: a source with only number 13 gets 14 slots, the first
    // 13 of them -1.
    const std::size_t number_count =
        source.numbers.empty() ? 0 : source.numbers.rbegin()->first + 1;
    const std::size_t string_count =
        source.strings.empty() ? 0 : source.strings.rbegin()->first + 1;
    std::string table;
    std::vector<std::int32_t> offsets(string_count, -1);
    for (const auto& [index, value] : source.strings) {
        offsets[index] = static_cast<std::int32_t>(table.size());
        table += value;
        table += '\0';
    }
    std::string out;
    put_u16(out, source.wide_numbers ? 01036 : 0432);
    put_u16(out, static_cast<std::int32_t>(source.names.size() + 1));
    put_u16(out, static_cast<std::int32_t>(source.booleans.size()));
    put_u16(out, static_cast<std::int32_t>(number_count));
    put_u16(out, static_cast<std::int32_t>(string_count));
    put_u16(out, static_cast<std::int32_t>(table.size()));
    out += source.names;
    out += '\0';
    for (bool flag : source.booleans)
        out += static_cast<char>(flag ? 1 : 0);
    // Numbers must start at an even offset. With the default names and no flags, 12 header bytes,
    // 30 of names and their NUL make 43, so one byte is added.
    if (out.size() % 2 != 0)
        out += '\0';
    for (std::size_t i = 0; i < number_count; ++i) {
        auto found = source.numbers.find(i);
        const std::int32_t value = found == source.numbers.end() ? -1 : found->second;
        if (source.wide_numbers) {
            put_u32(out, value);
        } else {
            put_u16(out, value);
        }
    }
    for (std::int32_t offset : offsets)
        put_u16(out, offset);
    out += table;
    return out;
}

}  // namespace console_test
