/*
 * Decides what report text is written through and wraps single words in colour. open_report_output
 * settles on plain output, a terminfo terminal or the Windows console, and whichever it picks owns
 * its StdoutSink. write_colored then asks the output for its colour terminal and falls back to
 * plain text when there is none, so callers need not know which kind they hold.
 */
#include "runner/terminal/report_output.hpp"

#include <utility>

#include "platform/stdio/stdio.hpp"
#include "platform/stdio/terminal.hpp"
#include "runner/terminal/terminfo_lookup.hpp"
#include "runner/terminal/terminfo_terminal.hpp"
#include "runner/terminal/windows_console_terminal.hpp"

namespace runner {
namespace {

// Keeps the inherited color_terminal(), which returns nullptr, so write_colored sends it the bare
// word.
class PlainOut final : public ReportOutput {
  public:
    explicit PlainOut(std::unique_ptr<ByteSink> sink) : sink_(std::move(sink)) {}
    IoResult<void> write(std::string_view bytes) override { return sink_->write(bytes); }
    IoResult<void> flush() override { return sink_->flush(); }

  private:
    std::unique_ptr<ByteSink> sink_;
};

// Resets the colour when the scope ends, so a failed write in between cannot leave the
// terminal coloured. The reset's own error is reported only through reset().
class ColorReset {
  public:
    explicit ColorReset(ColorTerminal& terminal) : terminal_(&terminal) {}
    ColorReset(const ColorReset&) = delete;
    ColorReset& operator=(const ColorReset&) = delete;
    ~ColorReset() {
        if (terminal_ != nullptr)
            static_cast<void>(terminal_->reset());
    }

    // Clears the pointer before resetting, so the destructor does not reset again even if this
    // attempt fails. A second call would dereference null.
    IoResult<bool> reset() { return std::exchange(terminal_, nullptr)->reset(); }

  private:
    ColorTerminal* terminal_;
};

}  // namespace

IoResult<void> StdoutSink::write(std::string_view bytes) {
    return platform::write_stdout(bytes);
}

// Standard output is written unbuffered, so there is never anything left to flush.
IoResult<void> StdoutSink::flush() {
    return {};
}

std::unique_ptr<ReportOutput> make_plain_out(std::unique_ptr<ByteSink> sink) {
    return std::make_unique<PlainOut>(std::move(sink));
}

std::unique_ptr<ReportOutput> open_report_output(bool color_enabled) {
    if (!color_enabled)
        return make_plain_out(std::make_unique<StdoutSink>());
    // Tried before the console check, so a description that is found wins on Windows too.
    if (auto description = find_terminal_description(TerminfoEnvironment::from_process())) {
        return make_terminfo_terminal(std::make_unique<StdoutSink>(), std::move(*description));
    }
    if (platform::console_colors_are_attributes()) {
        return make_windows_console_terminal(std::make_unique<StdoutSink>(),
                                             ConsoleAttributeAccess::of_stdout());
    }
    return make_plain_out(std::make_unique<StdoutSink>());
}

IoResult<void> write_colored(ReportOutput& out, std::string_view word, unsigned color,
                             bool color_enabled) {
    ColorTerminal* terminal = color_enabled ? out.color_terminal() : nullptr;
    if (terminal == nullptr) {
        PLATFORM_TRY(out.write(word));
        return out.flush();
    }
    PLATFORM_TRY(terminal->set_foreground(color));
    // Created only once the colour call has succeeded; an error there returns with no reset sent.
    ColorReset colored(*terminal);
    PLATFORM_TRY(out.write(word));
    // Comes before the flush so that the reset is flushed along with the word, and so that its
    // error reaches the caller.
    PLATFORM_TRY(colored.reset());
    return out.flush();
}

}  // namespace runner
