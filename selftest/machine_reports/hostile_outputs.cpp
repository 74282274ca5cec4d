#include "selftest/machine_reports/hostile_outputs.hpp"

namespace machine_reports {
namespace {

using namespace std::string_literals;

constexpr std::size_t HUGE_SIZE = 8 * 1024 * 1024;

std::string every_byte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

// Each byte on a line of its own, so none hides inside a longer sequence.
std::string every_byte_on_its_own_line() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
        bytes.push_back('\n');
    }
    return bytes;
}

// Every byte, every special sequence and ordinary text over and over, cut at exactly
// 8 MiB (possibly inside a multi-byte sequence).
std::string huge_output() {
    const std::string block = every_byte() + "]]>" + "<?" + "\r\n" + "<![CDATA[\n" +
                              "plain text line, caf\xc3\xa9 \xe2\x9c\x93\n" + "\x1b[31mred\r";
    std::string bytes;
    bytes.reserve(HUGE_SIZE + block.size());
    while (bytes.size() < HUGE_SIZE)
        bytes += block;
    bytes.resize(HUGE_SIZE);
    return bytes;
}

}  // namespace

const std::vector<HostileOutput>& hostile_outputs() {
    static const std::vector<HostileOutput> outputs = {
        {"every_byte", every_byte()},
        {"every_byte_on_its_own_line", every_byte_on_its_own_line()},
        {"terminal_colours", "hello \x1b[31m red\r\nbell \x07 end\x1b[0m"},
        {"crlf", "one\r\ntwo\r\n\r\nthree\r\n"},
        {"lone_cr", "\rprogress 10%\rprogress 100%\r\r\ndone\r"},
        {"cdata_end", "]]>start ]]]> ]]>]]> ]]>>end]]>"},
        {"processing_instruction",
         "<?xml version=\"1.0\"?>\n<?pi data?><<?"
         "?><?"},
        {"cdata_open", "<![CDATA[\n<![CDATA[]]>\r\n<![CDATA[\r<![CDATA["},
        {"invalid_utf8",
         // Lone continuation and lead bytes, a truncated sequence, an encoded surrogate,
         // a value past U+10FFFF, overlong forms, and a sequence cut at the very end.
         "\x80 \xbf \xc3( \xe2\x82 \xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf \xf0\x80\x80\xaf "
         "\xfe\xff \xe2\x82"},
        {"noncharacters",
         // U+FFFE and U+FFFF cannot be carried; U+FDD0, U+1FFFE, U+10FFFF, the byte order
         // mark and U+FFFD can.
         "\xef\xbf\xbe \xef\xbf\xbf \xef\xb7\x90 \xf0\x9f\xbf\xbe \xf4\x8f\xbf\xbf \xef\xbb\xbf "
         "\xef\xbf\xbd"},
        {"nul_and_escape_lookalike", "nul \0 text \\u{1b} \\0 end"s},
        {"huge", huge_output(), false},
    };
    return outputs;
}

}  // namespace machine_reports
