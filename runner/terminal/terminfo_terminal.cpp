/*
 * Colours text by putting escape sequences into the same byte stream as the text. The constructor
 * fixes how many colours the description offers; set_foreground() and reset() then expand a
 * capability and write the result to the sink, so colour changes keep their order with the written
 * bytes. Both return false, with nothing written, where the description offers no means.
 */
#include "runner/terminal/terminfo_terminal.hpp"

#include "runner/terminal/terminfo_params.hpp"

namespace runner {
namespace {

class TerminfoTerminal final : public ColorTerminal {
  public:
    TerminfoTerminal(std::unique_ptr<ByteSink> sink, TermInfo description)
        : sink_(std::move(sink)), description_(std::move(description)) {
        // Without both strings the count is 0, so set_foreground() refuses before it dereferences
        // SETAF. This reads description_ because the parameter has been moved from.
        const bool has_colors = description_.string(terminfo_cap::SETAF) != nullptr &&
                                description_.string(terminfo_cap::SETAB) != nullptr;
        color_count_ = has_colors ? description_.number(terminfo_cap::COLORS).value_or(0) : 0;
    }

    IoResult<void> write(std::string_view bytes) override { return sink_->write(bytes); }
    IoResult<void> flush() override { return sink_->flush(); }

    IoResult<bool> set_foreground(unsigned color) override {
        // Bright colours fall back to their basic colour on terminals without them.
        if (color >= color_count_u() && color >= 8 && color < 16)
            color -= 8;
        // Colour 9 has become 1 on an 8-colour terminal here, while 200 is still out of range.
        if (color >= color_count_u())
            return false;
        PLATFORM_TRY_ASSIGN(const std::string bytes,
                            expand_capability(*description_.string(terminfo_cap::SETAF),
                                              {static_cast<std::int32_t>(color)}));
        PLATFORM_TRY(sink_->write(bytes));
        return true;
    }

    IoResult<bool> reset() override {
        // The first capability present is used and the others are not tried. SGR is expanded
        // without parameters, so they all count as 0.
        for (std::size_t cap : {terminfo_cap::SGR0, terminfo_cap::SGR, terminfo_cap::OP}) {
            const std::string* capability = description_.string(cap);
            if (capability == nullptr)
                continue;
            PLATFORM_TRY_ASSIGN(const std::string bytes, expand_capability(*capability));
            PLATFORM_TRY(sink_->write(bytes));
            return true;
        }
        return false;
    }

  private:
    unsigned color_count_u() const { return static_cast<unsigned>(color_count_); }

    std::unique_ptr<ByteSink> sink_;
    TermInfo description_;
    std::int32_t color_count_ = 0;
};

}  // namespace

std::unique_ptr<ColorTerminal> make_terminfo_terminal(std::unique_ptr<ByteSink> sink,
                                                      TermInfo description) {
    return std::make_unique<TerminfoTerminal>(std::move(sink), std::move(description));
}

}  // namespace runner
