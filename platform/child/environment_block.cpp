/*
 * Builds a child's environment from inherited entries and a list of edits, under one of two rules
 * for when names match. The exact rule reduces the edits to one outcome per name and then rebuilds
 * the list in its inherited order. The case-blind rule sorts and deduplicates first, then applies
 * each edit by binary search, so every step has to leave the list sorted with unique names. Its
 * result can then be joined into a single NUL-separated block.
 */
#include "platform/child/environment_block.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/child/environment_names.hpp"
#include "text/utf8.hpp"

namespace platform {
namespace {

// Valid UTF-8 (as text::decode_utf8_lossy leaves it) to UTF-16.
std::u16string utf16_from_valid_utf8(std::string_view text) {
    std::u16string out;
    // Enough for any input: one to three UTF-8 bytes become one UTF-16 unit, and four bytes become
    // two.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const text::CodePoint decoded = text::code_point_at(text, i);
        char32_t code_point = decoded.value;
        i += decoded.length;
        if (code_point < 0x10000) {
            out += static_cast<char16_t>(code_point);
        } else {
            // A surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give 0xD83D
            // and lower ten bits 0x200 give 0xDE00.
            code_point -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code_point >> 10));
            out += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
        }
    }
    return out;
}

std::u16string utf16_lossy(std::string_view text) {
    return utf16_from_valid_utf8(text::decode_utf8_lossy(text));
}

// The view points into `entry`, so it must not outlive it.
std::u16string_view name_of(const std::u16string& entry) {
    return detail::env_entry_name<char16_t>(entry);
}

}  // namespace

std::vector<std::string> environment_with_exact_names(std::vector<std::string> inherited,
                                                      const std::vector<EnvEdit>& edits) {
    // The edits fold into one outcome per edited name first, so the inherited entries are
    // walked twice however many edits there are.
    struct Outcome {
        bool present = false;                // set, or inherited and not removed since
        std::size_t appended = 0;            // 0: in the place of the first inherited entry;
                                             // else its order among the entries that go last
        const std::string* value = nullptr;  // the value last set
        bool written = false;
    };
    // The keys are views of the names in `edits`, which stays unchanged throughout; repeated edits
    // of a name share one outcome.
    std::unordered_map<std::string_view, Outcome> outcomes;
    for (const EnvEdit& edit : edits)
        outcomes.try_emplace(edit.name);
    for (const std::string& entry : inherited) {
        if (const auto at = outcomes.find(detail::env_entry_name<char>(entry));
            at != outcomes.end())
            at->second.present = true;
    }
    std::size_t appended = 0;
    for (const EnvEdit& edit : edits) {
        Outcome& outcome = outcomes.find(edit.name)->second;
        if (!edit.value) {
            outcome.present = false;
            continue;
        }
        // Setting a name that is absent at this point gives it a new place at the end, even if it
        // was inherited. With A=1 and B=2 inherited, removing A and then setting A=3 yields B=2,
        // A=3, while setting A=3 alone yields A=3, B=2.
        if (!outcome.present) {
            outcome.present = true;
            outcome.appended = ++appended;
        }
        outcome.value = &*edit.value;
    }

    std::vector<std::string> entries;
    entries.reserve(inherited.size() + appended);
    for (std::string& entry : inherited) {
        const std::string_view name = detail::env_entry_name<char>(entry);
        const auto at = outcomes.find(name);
        if (at == outcomes.end()) {
            entries.push_back(std::move(entry));
            continue;
        }
        // Only the first entry of an edited name can stay, and only with the value set.
        Outcome& outcome = at->second;
        // `value` is not null here: a name still present without an appended place had its last
        // edit set it, since a removal clears `present` and a later set assigns a place.
        if (outcome.present && outcome.appended == 0 && !outcome.written) {
            entries.push_back(std::string(name) + '=' + *outcome.value);
            outcome.written = true;
        }
    }
    // The map has no useful order, so the new entries are sorted by their place numbers, which are
    // unique.
    std::vector<std::pair<std::size_t, std::string>> last;
    for (const auto& [name, outcome] : outcomes) {
        if (outcome.present && outcome.appended != 0)
            last.emplace_back(outcome.appended, std::string(name) + '=' + *outcome.value);
    }
    std::sort(last.begin(), last.end());
    for (auto& [order, entry] : last)
        entries.push_back(std::move(entry));
    return entries;
}

std::vector<std::u16string> environment_with_case_blind_names(std::vector<std::u16string> inherited,
                                                              const std::vector<EnvEdit>& edits,
                                                              EnvNameOrder order) {
    // Compares names only, so entries that differ just in value count as equal.
    const auto before = [order](const std::u16string& a, const std::u16string& b) {
        return order(name_of(a), name_of(b)) < 0;
    };
    const auto same_name = [order](const std::u16string& a, const std::u16string& b) {
        return order(name_of(a), name_of(b)) == 0;
    };
    // A stable sort keeps the first inherited spelling of a name ahead of later ones.
    std::vector<std::u16string> entries = std::move(inherited);
    std::stable_sort(entries.begin(), entries.end(), before);
    // std::unique only drops adjacent duplicates, hence the sort before it: Path=a followed by
    // PATH=b leaves Path=a.
    entries.erase(std::unique(entries.begin(), entries.end(), same_name), entries.end());

    for (const EnvEdit& edit : edits) {
        // "NAME=" without its value is enough for the search; the value is added once a removal is
        // ruled out.
        std::u16string entry = utf16_lossy(edit.name) + u'=';
        // Searched afresh for each edit, because an insert or erase invalidates iterators.
        // Inserting at this position keeps the order the next search relies on.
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
    // An empty entry would put two NULs in a row, which a reader takes for the end of the block.
    for (const std::u16string& entry : entries) {
        block += entry;
        block += u'\0';
    }
    if (entries.empty())
        block += u'\0';
    block += u'\0';
    return block;
}

}  // namespace platform
