// Splitting a Windows command line, and the quoting that inverts it, with any UTF-16 text.
//
// Input: the bytes as UTF-16 code units (two bytes each, a last odd byte dropped), taken
// first as a whole command line, then (FuzzedDataProvider) as a program name and arguments.
//
// Any line splits into a program name and arguments, which join back into a line that
// splits into the same; and any program name without a double quote, with any arguments,
// joins into a line that splits back into exactly them.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/property.hpp"
#include "platform/process/command_line.hpp"

namespace {

constexpr std::size_t MAX_ARGUMENTS = 64;

std::u16string as_utf16(const std::string& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return units;
}

std::vector<std::u16string> split(const std::u16string& line) {
    return platform::split_command_line(std::u16string_view(line));
}

std::u16string join(const std::vector<std::u16string>& split_line) {
    const std::vector<std::u16string> arguments(split_line.begin() + 1, split_line.end());
    return platform::join_command_line(std::u16string_view(split_line.front()), arguments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string line = as_utf16(std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<std::u16string> once = split(line);
    fuzz::expect(!once.empty(), "a line always has a program name");
    fuzz::expect(once.front().find(u'"') == std::u16string::npos,
                 "the program name's quotes are dropped");
    fuzz::expect(split(join(once)) == once, "what a line splits into joins back to the same");

    FuzzedDataProvider provider(data, size);
    std::vector<std::u16string> command;
    std::u16string program = as_utf16(provider.ConsumeRandomLengthString());
    std::erase(program, u'"');
    command.push_back(std::move(program));
    while (provider.remaining_bytes() > 0 && command.size() <= MAX_ARGUMENTS)
        command.push_back(as_utf16(provider.ConsumeRandomLengthString()));
    fuzz::expect(split(join(command)) == command, "a joined command splits back into itself");
    return 0;
}
