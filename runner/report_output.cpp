/*
 * Chooses how the report reaches standard output and writes single words in colour.
 * open_report_output settles the kind of output once, and the reporter that receives it owns it.
 * write_colored then works with any kind, because it asks the output for its colour terminal and
 * writes the bare word when there is none.
 */
#include "runner/report_output.hpp"

#include "platform/stdio.hpp"
#include "platform/terminal.hpp"
#include "runner/terminfo_lookup.hpp"
#include "runner/terminfo_terminal.hpp"
#include "runner/windows_console_terminal.hpp"

namespace runner {
namespace {

class PlainOut final : public ReportOutput {
  public:
    explicit PlainOut(std::unique_ptr<ByteSink> sink) : sink_(std::move(sink)) {}
    IoResult<void> write(std::string_view bytes) override { return sink_->write(bytes); }
    IoResult<void> flush() override { return sink_->flush(); }

  private:
    std::unique_ptr<ByteSink> sink_;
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

std::unique_ptr<ReportOutput> open_report_output() {
    // A terminal description is preferred, even where the console takes colours as attributes;
    // plain output is the last resort.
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
    ColorTerminal* terminal = out.color_terminal();
    if (terminal != nullptr && color_enabled) {
        // Only an error matters here. Any value in the result is not looked at, and the word is
        // written all the same.
        auto changed = terminal->set_foreground(color);
        if (!changed.ok())
            return changed.error();
    }
    PLATFORM_TRY(out.write(word));
    if (terminal != nullptr && color_enabled) {
        // The reset has to follow the word directly, or the text written next would keep its
        // colour.
        auto changed = terminal->reset();
        if (!changed.ok())
            return changed.error();
    }
    return out.flush();
}

}  // namespace runner
