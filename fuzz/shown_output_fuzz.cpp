// The start of the tool's output that failure messages show: at most a fixed number of
// bytes, cut where a character starts, and how many bytes more there were.
//
// Input: the bytes of one output stream, put behind ASCII filler so that the limit falls
// among them.
//
// The part shown decodes as the start of the stream, and the cut is the last start of a
// character (as a decoder written from the definition of lossy decoding finds them) within
// the limit.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/property.hpp"
#include "fuzz/support/utf8_reference.hpp"
#include "tests/tool_limits.hpp"
#include "text/utf8.hpp"

namespace {

// ASCII decodes on its own, so a prefix of the stream decodes as the filler it holds and
// the bytes it holds, each decoded alone.
void check_shown_output(std::string_view bytes) {
    const std::size_t limit = suite::SHOWN_OUTPUT_BYTES;
    const std::size_t filler = limit - std::min(bytes.size() / 2, limit);
    const std::string stream = std::string(filler, 'a') + std::string(bytes);
    const auto decoded_prefix = [&](std::size_t length) {
        return std::string(std::min(length, filler), 'a') +
               text::decode_utf8_lossy(bytes.substr(0, length - std::min(length, filler)));
    };
    const std::string shown = suite::shown_output(stream);
    if (stream.size() <= limit) {
        fuzz::expect(shown == decoded_prefix(stream.size()), "a short stream is shown whole");
        return;
    }
    const std::size_t more = shown.rfind("[... ");
    fuzz::expect(more != std::string::npos && shown.ends_with(" more bytes]"),
                 "a long stream is shown cut, with how much more there was");
    const std::size_t kept = stream.size() - std::stoull(shown.substr(more + 5));
    fuzz::expect(kept <= limit, "at most the shown bytes are kept");
    fuzz::expect(shown.substr(0, more) == decoded_prefix(kept), "the start of the stream is shown");
    // The last place at or before the limit where a character starts (or the stream ends).
    std::size_t last_start = filler;
    for (const fuzz::ReferenceCharacter& c : fuzz::reference_characters(bytes))
        if (filler + c.start <= limit)
            last_start = filler + c.start;
    fuzz::expect(kept == last_start,
                 "the cut is the last start of a character within the limit: it never splits "
                 "one, and keeps every one that fits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_shown_output(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
