// Reading compiled terminal descriptions: the system's own files, and damaged ones.

#include <gtest/gtest.h>

#include "platform/files/filesystem.hpp"
#include "runner/terminal/terminfo.hpp"
#include "selftest/console/compiled_description.hpp"
#include "selftest/console/system_descriptions.hpp"

namespace console_test {
namespace {

namespace cap = runner::terminfo_cap;

TEST(TerminfoParse, ReadsTheSystemXtermDescription) {
    const std::optional<std::string> bytes = system_description("xterm");
    if (!bytes)
        GTEST_SKIP() << "no xterm description installed";
    auto info = runner::parse_terminfo(*bytes);
    ASSERT_TRUE(info.has_value());
    ASSERT_FALSE(info->names.empty());
    EXPECT_EQ(info->names.front(), "xterm");
    EXPECT_EQ(info->number(cap::COLORS), 8);
    // string() returns a null pointer for an absent capability, so the pointer is checked before
    // it is dereferenced.
    ASSERT_NE(info->string(cap::SETAF), nullptr);
    EXPECT_EQ(*info->string(cap::SETAF), "\x1b[3%p1%dm");
    EXPECT_EQ(*info->string(cap::SETAB), "\x1b[4%p1%dm");
    EXPECT_EQ(*info->string(cap::SGR0), "\x1b(B\x1b[m");
    EXPECT_EQ(*info->string(cap::OP), "\x1b[39;49m");
    EXPECT_EQ(*info->string(cap::BOLD), "\x1b[1m");
}

TEST(TerminfoParse, ReadsTheExtendedNumberFormatOfXterm256color) {
    const std::optional<std::string> bytes = system_description("xterm-256color");
    if (!bytes)
        GTEST_SKIP() << "no xterm-256color description installed";
    // Makes sure the installed file really uses the extended format, or the test would prove
    // nothing about it. The low byte comes first: 0x1E | (0x02 << 8) is 542, which is 01036 in
    // octal.
    ASSERT_EQ(
        static_cast<unsigned char>((*bytes)[0]) | (static_cast<unsigned char>((*bytes)[1]) << 8),
        01036);
    auto info = runner::parse_terminfo(*bytes);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->names.front(), "xterm-256color");
    EXPECT_EQ(info->number(cap::COLORS), 256);
    ASSERT_NE(info->string(cap::SETAF), nullptr);
    EXPECT_EQ(*info->string(cap::SETAF),
              "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m");
}

TEST(TerminfoParse, ReadsBothNumberWidths) {
    for (bool wide : {false, true}) {
        DescriptionSource source;
        source.wide_numbers = wide;
        source.booleans = {true, false, true};
        // 0x10000 needs more than 16 bits, so it survives only if the wide format is read at full
        // width. 0x7FFF is the largest value a signed 16-bit number can hold.
        source.numbers = {{0, 80}, {cap::COLORS, wide ? 0x10000 : 0x7FFF}};
        source.strings = {{cap::SGR0, "\x1b[m"}, {cap::SETAF, "x"}};
        auto info = runner::parse_terminfo(compile_description(source));
        ASSERT_TRUE(info.has_value()) << wide;
        EXPECT_EQ(info->names, (std::vector<std::string>{"test-term", "a terminal for tests"}));
        EXPECT_EQ(info->booleans, (std::vector<bool>{true, false, true}));
        EXPECT_EQ(info->number(0), 80);
        // Only index 0 and COLORS were given numbers. Index 1 is a gap between them and COLORS + 1
        // lies past the last one; both must read as absent.
        EXPECT_EQ(info->number(1), std::nullopt);
        EXPECT_EQ(info->number(cap::COLORS), wide ? 0x10000 : 0x7FFF);
        EXPECT_EQ(info->number(cap::COLORS + 1), std::nullopt);
        EXPECT_EQ(*info->string(cap::SGR0), "\x1b[m");
        EXPECT_EQ(info->string(cap::SGR), nullptr);
        EXPECT_EQ(info->string(cap::SETAB), nullptr);
    }
}

// Offsets into a file made by compile_description with the default names (30 bytes) and
// these capabilities.
DescriptionSource damage_source() {
    DescriptionSource source;
    source.booleans = {true};  // 12 + 31 + 1 = 44: no padding byte
    source.numbers = {{0, 80}};
    source.strings = {{0, "ab"}, {1, "cd"}};
    return source;
}
// Each section starts where the one before it ends: the 12-byte header, 31 bytes of names with
// their terminator, one boolean at 43, one 2-byte number at 44, two 2-byte offsets at 46 and the
// strings at 50. A change to damage_source() moves these positions.
constexpr std::size_t NAMES_AT = 12;
constexpr std::size_t NUMBERS_AT = 44;
constexpr std::size_t OFFSETS_AT = 46;
constexpr std::size_t TABLE_AT = 50;

// Stores the low byte first, as the format does. Negative values come out in two's complement, so
// -1 becomes FF FF and -2 becomes FE FF.
void set_u16(std::string& bytes, std::size_t at, std::int32_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// One way to spoil a sound file: apply edits the bytes in place, and what names the case in a
// failure message.
struct Damage {
    std::string what;
    std::function<void(std::string&)> apply;
};

TEST(TerminfoParse, TreatsDamagedFilesAsMissing) {
    const std::string good = compile_description(damage_source());
    // The undamaged file has to parse, or the rejections below would say nothing about the damage.
    ASSERT_TRUE(runner::parse_terminfo(good).has_value());
    // The table holds "ab" and "cd" with a terminator each, 6 bytes, so the file is 56 bytes long.
    // This catches a layout whose total size no longer fits the constants above.
    ASSERT_EQ(good.size(), TABLE_AT + 6);
    // The header fields are 2 bytes each: magic at 0, names size at 2, then the boolean, number
    // and string counts at 4, 6 and 8, and the table size at 10. The closest misses are one byte
    // off: a table size of 7 ends at 57 in a 56-byte file, and offset 6 is the first one outside a
    // 6-byte table.
    const std::vector<Damage> damages = {
        {"empty file", [](std::string& b) { b.clear(); }},
        {"wrong magic", [](std::string& b) { set_u16(b, 0, 0433); }},
        {"negative names size", [](std::string& b) { set_u16(b, 2, -1); }},
        {"zero names size", [](std::string& b) { set_u16(b, 2, 0); }},
        {"names without terminator", [](std::string& b) { b[NAMES_AT + 30] = 'x'; }},
        {"names size past the end", [](std::string& b) { set_u16(b, 2, 0x7FFF); }},
        {"negative boolean count", [](std::string& b) { set_u16(b, 4, -2); }},
        {"boolean count past the end", [](std::string& b) { set_u16(b, 4, 0x7000); }},
        {"negative number count", [](std::string& b) { set_u16(b, 6, -1); }},
        {"number count past the end", [](std::string& b) { set_u16(b, 6, 0x7FFF); }},
        {"negative string count", [](std::string& b) { set_u16(b, 8, -1); }},
        {"string count past the end", [](std::string& b) { set_u16(b, 8, 0x7FFF); }},
        {"negative table size", [](std::string& b) { set_u16(b, 10, -1); }},
        {"table size past the end", [](std::string& b) { set_u16(b, 10, 7); }},
        {"offset past the table", [](std::string& b) { set_u16(b, OFFSETS_AT + 2, 6); }},
        {"offset far past the table", [](std::string& b) { set_u16(b, OFFSETS_AT, 0x7FFF); }},
        {"offset of an unknown negative kind", [](std::string& b) { set_u16(b, OFFSETS_AT, -3); }},
        {"string without terminator", [](std::string& b) { b.back() = 'x'; }},
        {"padding byte missing",
         [](std::string& b) {
             // One boolean more makes the padding byte due, but the file has none.
             set_u16(b, 4, 2);
             // Two booleans end at 12 + 31 + 2 = 45, an odd position, and the file is cut exactly
             // there.
             b.resize(NUMBERS_AT + 1);
         }},
    };
    for (const Damage& damage : damages) {
        // Each case starts from a fresh copy, so damage does not add up.
        std::string bytes = good;
        damage.apply(bytes);
        EXPECT_FALSE(runner::parse_terminfo(bytes).has_value()) << damage.what;
    }
}

TEST(TerminfoParse, TreatsEveryTruncationAsMissing) {
    for (bool wide : {false, true}) {
        DescriptionSource source = damage_source();
        source.wide_numbers = wide;
        const std::string good = compile_description(source);
        // The full length is left out because that file is valid. It ends with the last string's
        // terminator, so even the longest cut loses a needed byte.
        for (std::size_t length = 0; length < good.size(); ++length) {
            EXPECT_FALSE(runner::parse_terminfo(good.substr(0, length)).has_value())
                << "truncated to " << length;
        }
    }
    const std::optional<std::string> bytes = system_description("xterm");
    // A plain return and not a skip, since the made-up files above have already been checked.
    if (!bytes)
        return;
    // Every cut inside the standard part of the real file; what follows it (the extended
    // capabilities) is not read.
    auto field = [&](std::size_t at) {
        // Without the casts a byte of 0x80 or more could be sign-extended where char is signed,
        // and spoil the sum.
        return static_cast<std::size_t>(static_cast<unsigned char>((*bytes)[at]) |
                                        (static_cast<unsigned char>((*bytes)[at + 1]) << 8));
    };
    std::size_t standard_end = 12 + field(2) + field(4);
    // Numbers start at an even position, so an odd end of the booleans is rounded up: 45 becomes
    // 46, while 44 stays.
    standard_end += standard_end % 2;
    // Two bytes per number holds for the 16-bit format only; a file with wide numbers would need
    // four.
    standard_end += field(6) * 2 + field(8) * 2 + field(10);
    ASSERT_LE(standard_end, bytes->size());
    EXPECT_TRUE(runner::parse_terminfo(bytes->substr(0, standard_end)).has_value());
    for (std::size_t length = 0; length < standard_end; ++length) {
        // ASSERT ends the test at the first cut that is wrongly accepted, which avoids a separate
        // failure for each length.
        ASSERT_FALSE(runner::parse_terminfo(bytes->substr(0, length)).has_value())
            << "truncated to " << length;
    }
}

TEST(TerminfoParse, AcceptsAbsentAndCancelledCapabilities) {
    std::string bytes = compile_description(damage_source());
    // In numbers and string offsets -1 means absent and -2 cancelled, and both read as having no
    // value. Other negative offsets, such as the -3 among the damaged files, make the whole file
    // invalid, as do negative counts in the header.
    set_u16(bytes, NUMBERS_AT, -2);
    set_u16(bytes, OFFSETS_AT, -1);
    set_u16(bytes, OFFSETS_AT + 2, -2);
    auto info = runner::parse_terminfo(bytes);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->number(0), std::nullopt);
    EXPECT_EQ(info->string(0), nullptr);
    EXPECT_EQ(info->string(1), nullptr);
}

}  // namespace
}  // namespace console_test
