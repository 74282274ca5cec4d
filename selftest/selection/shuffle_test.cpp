/*
 * Pins the keyed hash, the hash over a list of names and the seeded shuffle to fixed values, so a
 * change in one of them shows up as a different digest or order. The digest tests call the hash
 * functions directly. The order tests go through shuffled_names, which turns names into entries,
 * shuffles those in place and reads the names back. The expected orders are literal lists, so they
 * depend on the table order of suite_names as well as on the seed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runner/selection/selection.hpp"
#include "runner/selection/shuffle.hpp"
#include "suite_names.hpp"

namespace {

using selection_test::suite_names;

struct DigestCase {
    std::string message;
    std::uint64_t k0;
    std::uint64_t k1;
    std::uint64_t digest;
};

// Bytes count up from zero, so first_bytes(3) is 00 01 02. The leading zero byte also shows that a
// message is hashed by its size and not up to a terminator.
std::string first_bytes(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// Taken as little-endian bytes, K0 is 00 to 07 and K1 is 08 to 0f: a 16-byte key that counts up.
constexpr std::uint64_t K0 = 0x0706050403020100ULL;
constexpr std::uint64_t K1 = 0x0f0e0d0c0b0a0908ULL;

TEST(SipHash13, MatchesIndependentlyComputedDigests) {
    // SipHash works on eight-byte words and puts the length into the last one, so the sizes sit
    // around that boundary: 7 bytes fill the last word, 8 leave it with the length alone, and 15
    // is one whole word plus 7.
    const DigestCase cases[] = {
        {"", 0, 0, 0xd1fba762150c532cULL},
        {"a", 0, 0, 0x407448d2b89b1813ULL},
        {"abcdefg", 0, 0, 0x6db12aae9070f506ULL},
        {"abcdefgh", 0, 0, 0x3f7b849c0b8e35eaULL},
        {"hello, world!", 0, 0, 0x5592ee19cc36fcd2ULL},
        {first_bytes(15), 0, 0, 0xf30eb725bb91c9eaULL},
        {first_bytes(64), 0, 0, 0x75e05fd5bbc870c6ULL},
        {"", K0, K1, 0xabac0158050fc4dcULL},
        {first_bytes(1), K0, K1, 0xc9f49bf37d57ca93ULL},
        {first_bytes(7), K0, K1, 0xd3927d989bb11140ULL},
        {first_bytes(8), K0, K1, 0x369095118d299a8eULL},
        {first_bytes(15), K0, K1, 0xd320d86d2a519956ULL},
        {first_bytes(63), K0, K1, 0x9d199062b7bbb3a8ULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.message.size() << " key " << c.k0);
        EXPECT_EQ(runner::siphash13_keyed(c.k0, c.k1, c.message), c.digest);
        if (c.k0 == 0 && c.k1 == 0) {
            EXPECT_EQ(runner::siphash13(c.message), c.digest);
        }
    }
}

TEST(NamesHash, OfTheSuiteNamesIsTheKnownValue) {
    EXPECT_EQ(runner::names_hash(suite_names()), 0xc1f2870689961d28ULL);
}

std::vector<runner::RunEntry> entries_named(const std::vector<std::string_view>& names) {
    std::vector<runner::RunEntry> entries;
    for (std::size_t id = 0; id < names.size(); ++id) {
        runner::RunEntry entry;
        // The id is the position before shuffling, which lets shuffled_names look the original
        // name up again.
        entry.id = id;
        entry.descriptor.name = names[id];
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string_view> shuffled_names(const std::vector<std::string_view>& names,
                                             std::uint64_t seed) {
    auto entries = entries_named(names);
    runner::shuffle_tests(entries, seed);
    std::vector<std::string_view> result;
    for (const auto& entry : entries) {
        // Ids travel with their entries.
        EXPECT_EQ(names.at(entry.id), entry.descriptor.name);
        result.push_back(entry.descriptor.name);
    }
    return result;
}

struct OrderCase {
    std::vector<std::string_view> names;
    std::uint64_t seed;
    std::vector<std::string_view> expected;
};

TEST(Shuffle, GivesTheKnownOrders) {
    const auto& all = suite_names();
    // With seed 7, positions 0, 1, 2 come back as 1, 2, 0. The one-name and empty rows cover lists
    // with nothing to swap.
    const OrderCase cases[] = {
        {all,
         0,
         {"primer_body_contains_verbatim_blurb", "zorbel_echo_commune_guard_skips_emission",
          "second_invocation_does_not_re_prompt", "subagent_invocation_skips_primer",
          "first_install_emits_primer_and_writes_sentinel",
          "no_sentinel_first_install_does_not_require_perch", "sentinel_present_no_emit"}},
        {all,
         42,
         {"second_invocation_does_not_re_prompt", "primer_body_contains_verbatim_blurb",
          "zorbel_echo_commune_guard_skips_emission",
          "no_sentinel_first_install_does_not_require_perch", "subagent_invocation_skips_primer",
          "first_install_emits_primer_and_writes_sentinel", "sentinel_present_no_emit"}},
        {{all[0], all[1], all[2]},
         7,
         {"no_sentinel_first_install_does_not_require_perch", "primer_body_contains_verbatim_blurb",
          "first_install_emits_primer_and_writes_sentinel"}},
        {{"a", "b", "c", "d"}, 12345, {"b", "d", "c", "a"}},
        {{"only"}, 0xffffffffffffffffULL, {"only"}},
        {{}, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", " << c.names.size() << " names");
        EXPECT_EQ(shuffled_names(c.names, c.seed), c.expected);
    }
}

TEST(Shuffle, SameSeedAndNamesGiveTheSameOrder) {
    EXPECT_EQ(shuffled_names(suite_names(), 987654321), shuffled_names(suite_names(), 987654321));
}

}  // namespace
