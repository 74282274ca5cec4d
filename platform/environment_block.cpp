/*
 * Applies edits to an inherited environment and flattens UTF-16 entries into one block. The exact
 * form compares names unit for unit and keeps the inherited order; the case-blind form compares
 * through the caller's `order`, keeps its entries sorted by it and converts each edit from UTF-8.
 * Both apply edits in sequence, so a later edit of a name overrides an earlier one, and an edit
 * without a value removes the name.
 */
#include "platform/environment_block.hpp"

#include <algorithm>
#include <optional>

#include "platform/process_environment.hpp"
#include "platform/utf8.hpp"

namespace platform {
namespace {

// Valid UTF-8 (as decode_utf8_lossy leaves it) to UTF-16.
std::u16string utf16_from_valid_utf8(std::string_view text) {
    std::u16string out;
    // Enough for any input: a UTF-8 sequence never gives more UTF-16 units than it has bytes (four
    // bytes give two units).
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const CodePoint decoded = code_point_at(text, i);
        char32_t code_point = decoded.value;
        i += decoded.length;
        if (code_point < 0x10000) {
            out += static_cast<char16_t>(code_point);
        } else {
            // Surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and whose
            // low ten bits 0x200 give 0xDE00.
            code_point -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code_point >> 10));
            out += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
        }
    }
    return out;
}

std::u16string utf16_lossy(std::string_view text) {
    return utf16_from_valid_utf8(decode_utf8_lossy(text));
}

std::u16string_view name_of(const std::u16string& entry) {
    return detail::env_entry_name<char16_t>(entry);
}

}  // namespace

std::vector<std::string> environment_with_exact_names(std::vector<std::string> inherited,
                                                      const std::vector<EnvEdit>& edits) {
    std::vector<std::string> entries = std::move(inherited);
    for (const EnvEdit& edit : edits) {
        bool placed = false;
        std::vector<std::string> kept;
        kept.reserve(entries.size() + 1);
        for (std::string& entry : entries) {
            if (detail::env_entry_name<char>(entry) != edit.name) {
                kept.push_back(std::move(entry));
            } else if (edit.value && !placed) {
                // The first match is replaced in place and later duplicates are dropped: A=1, B=2,
                // A=3 with A set to 9 becomes A=9, B=2.
                kept.push_back(edit.name + '=' + *edit.value);
                placed = true;
            }
        }
        if (edit.value && !placed)
            kept.push_back(edit.name + '=' + *edit.value);
        entries = std::move(kept);
    }
    return entries;
}

std::vector<std::u16string> environment_with_case_blind_names(std::vector<std::u16string> inherited,
                                                              const std::vector<EnvEdit>& edits,
                                                              EnvNameOrder order) {
    const auto before = [order](const std::u16string& a, const std::u16string& b) {
        return order(name_of(a), name_of(b)) < 0;
    };
    const auto same_name = [order](const std::u16string& a, const std::u16string& b) {
        return order(name_of(a), name_of(b)) == 0;
    };
    // A stable sort keeps the first inherited spelling of a name ahead of later ones.
    std::vector<std::u16string> entries = std::move(inherited);
    std::stable_sort(entries.begin(), entries.end(), before);
    // std::unique only compares neighbours, so it relies on the sort above having brought equal
    // names together.
    entries.erase(std::unique(entries.begin(), entries.end(), same_name), entries.end());

    for (const EnvEdit& edit : edits) {
        std::u16string entry = utf16_lossy(edit.name) + u'=';
        // The search needs `entries` sorted under `before`; inserting at the position it finds
        // keeps them so for the next edit.
        const auto at = std::lower_bound(entries.begin(), entries.end(), entry, before);
        const bool present = at != entries.end() && same_name(*at, entry);
        if (!edit.value) {
            if (present)
                entries.erase(at);
            continue;
        }
        entry += utf16_lossy(*edit.value);
        if (present)
            *at = std::move(entry);
        else
            entries.insert(at, std::move(entry));
    }
    return entries;
}

std::u16string environment_block(const std::vector<std::u16string>& entries) {
    std::u16string block;
    for (const std::u16string& entry : entries) {
        block += entry;
        block += u'\0';
    }
    // The block ends with an extra null after the last entry's own, so an empty list still gives
    // two nulls, as A=1 gives "A=1" and two nulls.
    if (entries.empty())
        block += u'\0';
    block += u'\0';
    return block;
}

}  // namespace platform
