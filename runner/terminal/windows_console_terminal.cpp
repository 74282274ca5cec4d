/*
 * Colours text by changing the console's attributes while the text itself goes to the sink
 * unchanged. The terminal reads the current attributes once at construction, keeps foreground and
 * background as colour numbers, and has apply() combine both into one attribute value at each
 * change. reset() returns to the colours found at the start. Two conversion functions translate
 * between colour numbers and attribute bits, in which red and blue trade places.
 */
#include "runner/terminal/windows_console_terminal.hpp"

#include <array>

#include "platform/stdio/terminal.hpp"

namespace runner {
namespace {

// Attribute bits of the eight basic colours, by colour number.
constexpr std::array<unsigned short, 8> BASIC_COLOR_BITS = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr unsigned short INTENSITY_BIT = 8;
constexpr unsigned DEFAULT_FOREGROUND = 7;  // white
constexpr unsigned DEFAULT_BACKGROUND = 0;  // black

class WindowsConsoleTerminal final : public ColorTerminal {
  public:
    WindowsConsoleTerminal(std::unique_ptr<ByteSink> sink, ConsoleAttributeAccess console)
        : sink_(std::move(sink)), console_(std::move(console)) {
        // An attribute of 0x1E splits into foreground bits 14, colour 11, and background bits 1,
        // colour 4. Without a query function or an answer the defaults stay; calling an empty
        // std::function would throw.
        if (auto attributes = console_.query ? console_.query() : std::nullopt) {
            default_foreground_ = color_of_console_bits(*attributes & 0xF);
            default_background_ = color_of_console_bits((*attributes >> 4) & 0xF);
        }
        foreground_ = default_foreground_;
        background_ = default_background_;
    }

    IoResult<void> write(std::string_view bytes) override { return sink_->write(bytes); }
    IoResult<void> flush() override { return sink_->flush(); }

    IoResult<bool> set_foreground(unsigned color) override {
        foreground_ = color;
        apply();
        return true;
    }

    IoResult<bool> reset() override {
        foreground_ = default_foreground_;
        background_ = default_background_;
        apply();
        return true;
    }

  private:
    // Text already written must be out before the console's colour changes under it.
    void apply() {
        (void)sink_->flush();
        // The console takes both colours in one value, so the background must be included even
        // when only the foreground changed.
        const auto attribute = static_cast<unsigned short>(
            console_bits_of_color(foreground_) | (console_bits_of_color(background_) << 4));
        if (console_.set)
            console_.set(attribute);
    }

    std::unique_ptr<ByteSink> sink_;
    ConsoleAttributeAccess console_;
    unsigned default_foreground_ = DEFAULT_FOREGROUND;
    unsigned default_background_ = DEFAULT_BACKGROUND;
    unsigned foreground_ = DEFAULT_FOREGROUND;
    unsigned background_ = DEFAULT_BACKGROUND;
};

}  // namespace

ConsoleAttributeAccess ConsoleAttributeAccess::of_stdout() {
    return {platform::console_text_attributes, platform::set_console_text_attribute};
}

unsigned short console_bits_of_color(unsigned color) {
    // Colour 9 gives 4 here and 12 with the intensity bit. The modulo keeps the index inside the
    // table.
    auto bits = BASIC_COLOR_BITS[color % 8];
    if (color >= 8)
        bits = static_cast<unsigned short>(bits | INTENSITY_BIT);
    return bits;
}

unsigned color_of_console_bits(unsigned short bits) {
    const auto basic = static_cast<unsigned short>(bits & 7);
    unsigned color = 0;
    // Looks the bits up in reverse. The table holds each value from 0 to 7 once, so exactly one
    // entry matches: 6 is found at index 3.
    for (unsigned i = 0; i < BASIC_COLOR_BITS.size(); ++i) {
        if (BASIC_COLOR_BITS[i] == basic)
            color = i;
    }
    return (bits & INTENSITY_BIT) != 0 ? color + 8 : color;
}

std::unique_ptr<ColorTerminal> make_windows_console_terminal(std::unique_ptr<ByteSink> sink,
                                                             ConsoleAttributeAccess console) {
    return std::make_unique<WindowsConsoleTerminal>(std::move(sink), std::move(console));
}

}  // namespace runner
