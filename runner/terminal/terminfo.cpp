/*
 * Turns the bytes of a compiled terminfo entry into a TermInfo. parse_terminfo walks the sections
 * in file order: header, names, booleans, a possible padding byte, numbers, string offsets and
 * string table. Before each section it asks Reader::has whether the bytes are there, and one
 * failed check rejects the whole entry instead of returning part of it. The finished TermInfo is
 * read by capability position, where an index past the end counts as absent.
 * msyscon_builtin_terminfo fills the same structure without a file.
 */
#include "runner/terminal/terminfo.hpp"

namespace runner {
namespace {

constexpr std::uint16_t LEGACY_MAGIC = 0432;            // numbers are 16 bits
constexpr std::uint16_t EXTENDED_NUMBER_MAGIC = 01036;  // numbers are 32 bits
constexpr std::size_t HEADER_SIZE = 12;

// A cursor over the file that refuses to read past its end.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    // Compares with what is left instead of adding count to position_, which could overflow. The
    // subtraction cannot wrap as long as has() is asked before every take.
    bool has(std::size_t count) const { return count <= bytes_.size() - position_; }
    std::size_t position() const { return position_; }

    std::string_view take(std::size_t count) {
        std::string_view piece = bytes_.substr(position_, count);
        position_ += count;
        return piece;
    }
    // Does no bounds check: the caller must have asked has() first. Values are little-endian, so
    // the bytes 1A 01 read as 0x011A, which is LEGACY_MAGIC.
    std::int16_t take_i16() {
        const auto low = static_cast<std::uint8_t>(bytes_[position_]);
        const auto high = static_cast<std::uint8_t>(bytes_[position_ + 1]);
        position_ += 2;
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    }
    std::int32_t take_i32() {
        // Built up unsigned, so that the top byte can be shifted into the sign bit without signed
        // overflow.
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[position_ + i]))
                     << (8 * i);
        }
        position_ += 4;
        return static_cast<std::int32_t>(value);
    }

  private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

std::vector<std::string> split_names(std::string_view names) {
    std::vector<std::string> result;
    std::size_t start = 0;
    // The <= keeps an empty last name: "a|" gives "a" and "", and empty input gives one empty
    // name.
    while (start <= names.size()) {
        const std::size_t bar = names.find('|', start);
        const std::size_t end = bar == std::string_view::npos ? names.size() : bar;
        result.emplace_back(names.substr(start, end - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    return result;
}

}  // namespace

std::optional<std::int32_t> TermInfo::number(std::size_t index) const {
    if (index >= numbers.size())
        return std::nullopt;
    return numbers[index];
}

// The pointer refers into strings, so it holds only while that vector is alive and unchanged.
const std::string* TermInfo::string(std::size_t index) const {
    if (index >= strings.size() || !strings[index])
        return nullptr;
    return &*strings[index];
}

std::optional<TermInfo> parse_terminfo(std::string_view bytes) {
    Reader reader(bytes);
    if (!reader.has(HEADER_SIZE))
        return std::nullopt;
    // Six 16-bit fields make up the 12 bytes of HEADER_SIZE, so the one check above covers all
    // these reads.
    const auto magic = static_cast<std::uint16_t>(reader.take_i16());
    const std::int16_t names_size = reader.take_i16();
    const std::int16_t bool_count = reader.take_i16();
    const std::int16_t number_count = reader.take_i16();
    const std::int16_t string_count = reader.take_i16();
    const std::int16_t table_size = reader.take_i16();
    if (magic != LEGACY_MAGIC && magic != EXTENDED_NUMBER_MAGIC)
        return std::nullopt;
    // Must come before the casts to size_t, where -1 would become an enormous size. Names may not
    // be empty, since the field has to hold at least its terminator.
    if (names_size <= 0 || bool_count < 0 || number_count < 0 || string_count < 0 ||
        table_size < 0) {
        return std::nullopt;
    }
    const std::size_t number_width = magic == LEGACY_MAGIC ? 2 : 4;

    TermInfo info;
    if (!reader.has(static_cast<std::size_t>(names_size)))
        return std::nullopt;
    const std::string_view names_field = reader.take(static_cast<std::size_t>(names_size));
    const std::size_t names_end = names_field.find('\0');
    if (names_end == std::string_view::npos)
        return std::nullopt;
    info.names = split_names(names_field.substr(0, names_end));

    if (!reader.has(static_cast<std::size_t>(bool_count)))
        return std::nullopt;
    for (char flag : reader.take(static_cast<std::size_t>(bool_count))) {
        // Only the value 1 sets a flag; any other byte reads as false.
        info.booleans.push_back(flag == 1);
    }
    // Numbers start on an even offset.
    if (reader.position() % 2 != 0) {
        // The position counts from the start of the file. With 17 bytes of names and 4 booleans it
        // is 12 + 17 + 4 = 33, so one byte is skipped.
        if (!reader.has(1))
            return std::nullopt;
        reader.take(1);
    }

    if (!reader.has(static_cast<std::size_t>(number_count) * number_width))
        return std::nullopt;
    for (std::int16_t i = 0; i < number_count; ++i) {
        // Both widths are sign-extended to 32 bits, so a 16-bit FFFF is still -1 and reads as
        // absent.
        const std::int32_t value = number_width == 2 ? reader.take_i16() : reader.take_i32();
        // -1 is absent, -2 cancelled; other negative values mean nothing either.
        info.numbers.push_back(value >= 0 ? std::optional<std::int32_t>(value) : std::nullopt);
    }

    if (!reader.has(static_cast<std::size_t>(string_count) * 2))
        return std::nullopt;
    // Collected first because the table they point into comes after the last of them.
    std::vector<std::int16_t> offsets;
    offsets.reserve(static_cast<std::size_t>(string_count));
    for (std::int16_t i = 0; i < string_count; ++i)
        offsets.push_back(reader.take_i16());

    if (!reader.has(static_cast<std::size_t>(table_size)))
        return std::nullopt;
    const std::string_view table = reader.take(static_cast<std::size_t>(table_size));
    for (std::int16_t offset : offsets) {
        if (offset == -1 || offset == -2) {
            info.strings.emplace_back();
            continue;
        }
        if (offset < 0 || static_cast<std::size_t>(offset) >= table.size())
            return std::nullopt;
        // Several offsets may point at the same bytes or into the middle of another string; each
        // entry gets its own copy up to the next NUL.
        const std::string_view rest = table.substr(static_cast<std::size_t>(offset));
        const std::size_t end = rest.find('\0');
        if (end == std::string_view::npos)
            return std::nullopt;
        info.strings.emplace_back(std::string(rest.substr(0, end)));
    }
    // Anything after the table (the extended capabilities) is not needed here.
    return info;
}

TermInfo msyscon_builtin_terminfo() {
    TermInfo info;
    info.names = {"cygwin"};
    // Sized just far enough for the highest position assigned; the slots left unset stay empty and
    // read as absent.
    info.numbers.resize(terminfo_cap::COLORS + 1);
    info.numbers[terminfo_cap::COLORS] = 8;
    info.strings.resize(terminfo_cap::SETAB + 1);
    info.strings[terminfo_cap::SGR0] = "\x1b[0m";
    info.strings[terminfo_cap::BOLD] = "\x1b[1m";
    // %p1 pushes the first parameter and %d prints it in decimal, so colour 1 gives ESC [31m.
    info.strings[terminfo_cap::SETAF] = "\x1b[3%p1%dm";
    info.strings[terminfo_cap::SETAB] = "\x1b[4%p1%dm";
    return info;
}

}  // namespace runner
