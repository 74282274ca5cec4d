/*
 * Prints a large output of one repeated pattern and ends the process. The mode picks a shape, the
 * environment sets the size, and write_shape sends the opening, the units in blocks, and the
 * closing to one stream. A failed write stops the rest and turns the exit status into 3.
 */
#include "standin/flood.hpp"

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/process/environment.hpp"
#include "platform/stdio/stdio.hpp"

namespace standin {
namespace {

// Written a block at a time, so the stand-in's memory stays small whatever the size.
constexpr std::size_t BLOCK_BYTES = std::size_t{1} << 20;

std::size_t flood_bytes() {
    const auto text = platform::env_var(FLOOD_BYTES_VARIABLE);
    std::size_t bytes = DEFAULT_FLOOD_BYTES;
    // from_chars leaves the default in place when the text does not start with a number or the
    // number is too large; "12abc" gives 12.
    if (text)
        std::from_chars(text->data(), text->data() + text->size(), bytes);
    return bytes;
}

// How a flood looks: an opening, a unit repeated, and a closing; all within `size` bytes
// (the repeated unit fills what the opening and the closing leave).
struct Shape {
    std::string_view opening;
    std::string_view unit;
    std::string_view closing;
    bool on_both_streams;
};

Shape shape_of(FaultMode mode) {
    switch (mode) {
        case FaultMode::FloodObjectArray:
            // Each unit ends in a comma, so the closing brings the last element and the line stays
            // valid JSON.
            return {"[", "{},", "{}]\n", false};
        case FaultMode::FloodArrayArray:
            return {"[", "[],", "[]]\n", false};
        case FaultMode::FloodEmptyObjectLines:
            return {"", "{}\n", "", false};
        case FaultMode::FloodMemberLines:
            return {"", "{\"a\":1}\n", "", false};
        case FaultMode::FloodFfBytes:
            return {"", "\xFF", "", true};
        default:
            return {"", "\x01", "", true};
    }
}

using Writer = platform::IoResult<void> (*)(std::string_view);

bool write_shape(const Shape& shape, std::size_t size, Writer write) {
    const std::size_t ends = shape.opening.size() + shape.closing.size();
    // Rounded down to whole units: for 10 bytes of the object array the ends take 5, one 3-byte
    // unit fits, and 8 bytes are printed. The comparison keeps the unsigned subtraction from
    // wrapping.
    std::size_t units = size > ends ? (size - ends) / shape.unit.size() : 0;
    if (!write(shape.opening).ok())
        return false;
    std::string block;
    while (block.size() + shape.unit.size() <= BLOCK_BYTES &&
           block.size() / shape.unit.size() < units)
        block += shape.unit;
    // With units left to print the block holds at least one, so the loop below always advances;
    // with none, the block is empty and the loop is skipped.
    const std::size_t units_per_block = block.size() / shape.unit.size();
    while (units > 0) {
        const std::size_t now = units < units_per_block ? units : units_per_block;
        if (!write(std::string_view(block).substr(0, now * shape.unit.size())).ok())
            return false;
        units -= now;
    }
    return write(shape.closing).ok();
}

}  // namespace

bool is_flood(FaultMode mode) {
    for (const FaultModeName& entry : flood_mode_names())
        if (entry.mode == mode)
            return true;
    return false;
}

void print_flood(FaultMode mode) {
    const Shape shape = shape_of(mode);
    const std::size_t size = flood_bytes();
    bool written = write_shape(shape, size, platform::write_stdout);
    // Standard error starts only after standard output has been written in full.
    if (written && shape.on_both_streams)
        written = write_shape(shape, size, platform::write_stderr);
    std::exit(written ? 0 : 3);
}

}  // namespace standin
