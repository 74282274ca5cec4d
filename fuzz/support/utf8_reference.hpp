#pragma once
// Lossy UTF-8 decoding written from its definition, as the oracle the fuzz targets hold
// the product's decoder and the reports to: a sequence is well-formed when it is the
// shortest encoding of a scalar value, and each maximal subpart of an ill-formed sequence
// (the longest start that some well-formed sequence begins with, at least one byte)
// becomes one U+FFFD. Slow and plain on purpose.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The scalar value `bytes` encodes when it is exactly one well-formed sequence.
inline std::optional<char32_t> well_formed_value(std::string_view bytes) {
    if (bytes.empty())
        return std::nullopt;
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (bytes.size() != length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if ((byte & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (byte & 0x3F);
    }
    constexpr char32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < SHORTEST[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return value;
}

// Whether some well-formed sequence starts with `start` (one to three bytes). Only the
// second byte's range depends on the byte before it; every later byte may be any
// continuation byte. So after a lone lead byte every second byte is tried, and after two
// or more bytes the rest is filled with the lowest continuation byte.
inline bool begins_well_formed_by_trying(std::string_view start) {
    if (well_formed_value(start))
        return true;
    char candidate[4] = {};
    start.copy(candidate, start.size());
    const int last_next = start.size() == 1 ? 0xBF : 0x80;
    for (int next = 0x80; next <= last_next; ++next) {
        candidate[start.size()] = static_cast<char>(next);
        for (std::size_t length = start.size() + 1; length <= 4; ++length) {
            if (length > start.size() + 1)
                candidate[length - 1] = static_cast<char>(0x80);
            if (well_formed_value(std::string_view(candidate, length)))
                return true;
        }
    }
    return false;
}

// The same, with the answers for a single byte tried once for all of them.
inline bool begins_well_formed(std::string_view start) {
    static const std::array<bool, 256> single_byte = [] {
        std::array<bool, 256> table{};
        for (std::size_t byte = 0; byte < table.size(); ++byte) {
            const char lead = static_cast<char>(byte);
            table[byte] = begins_well_formed_by_trying(std::string_view(&lead, 1));
        }
        return table;
    }();
    if (start.size() == 1)
        return single_byte[static_cast<std::uint8_t>(start[0])];
    return begins_well_formed_by_trying(start);
}

// One character as lossy decoding reads it: a well-formed sequence, or a maximal subpart
// of an ill-formed one.
struct ReferenceCharacter {
    std::size_t start;
    std::size_t length;
    bool well_formed;
};

inline std::vector<ReferenceCharacter> reference_characters(std::string_view bytes) {
    std::vector<ReferenceCharacter> characters;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t taken = 0;
        for (std::size_t length = 1; length <= 4 && at + length <= bytes.size(); ++length) {
            if (well_formed_value(bytes.substr(at, length))) {
                taken = length;
                break;
            }
        }
        if (taken > 0) {
            characters.push_back({at, taken, true});
            at += taken;
            continue;
        }
        std::size_t subpart = 1;
        while (subpart < 3 && at + subpart < bytes.size() &&
               begins_well_formed(bytes.substr(at, subpart + 1)))
            ++subpart;
        characters.push_back({at, subpart, false});
        at += subpart;
    }
    return characters;
}

inline std::string reference_lossy_utf8(std::string_view bytes) {
    std::string text;
    for (const ReferenceCharacter& c : reference_characters(bytes)) {
        if (c.well_formed)
            text.append(bytes.substr(c.start, c.length));
        else
            text += "\xEF\xBF\xBD";
    }
    return text;
}

}  // namespace fuzz
