// The suite's own command line as Linux gives it (/proc/self/cmdline): arguments each ended
// by a NUL.
//
// Input: the bytes of the command line.
//
// The arguments are the input's NUL-separated pieces (a NUL at the very end ends the last
// one rather than starting another), in order, exactly as they are; when any piece is not
// valid UTF-8 (judged by a decoder written from the definition) there are none at all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/property.hpp"
#include "fuzz/support/utf8_reference.hpp"
#include "platform/process/arguments.hpp"

namespace {

std::optional<std::vector<std::string>> expected_arguments(std::string_view bytes) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char byte : bytes) {
        if (byte == '\0') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += byte;
        }
    }
    if (!piece.empty())
        pieces.push_back(piece);
    for (const std::string& argument : pieces)
        if (fuzz::reference_lossy_utf8(argument) != argument)
            return std::nullopt;
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::expect(platform::split_nul_terminated_arguments(bytes) == expected_arguments(bytes),
                 "the arguments are the NUL-ended pieces, all valid UTF-8, or none");
    return 0;
}
