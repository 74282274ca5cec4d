#pragma once
// Standard output as the reports see it: plain, or a colour terminal (driven by a terminal
// description or by the Windows console).

#include <memory>
#include <string>
#include <string_view>

#include "platform/errors/io_error.hpp"

namespace runner {

using platform::IoResult;

// Where report bytes end up: standard output in the product, memory in tests.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual IoResult<void> write(std::string_view bytes) = 0;
    virtual IoResult<void> flush() = 0;
};

class StdoutSink final : public ByteSink {
  public:
    IoResult<void> write(std::string_view bytes) override;
    IoResult<void> flush() override;
};

class MemorySink final : public ByteSink {
  public:
    IoResult<void> write(std::string_view bytes) override {
        text.append(bytes);
        return {};
    }
    IoResult<void> flush() override { return {}; }
    std::string text;
};

class ColorTerminal;

class ReportOutput {
  public:
    virtual ~ReportOutput() = default;
    virtual IoResult<void> write(std::string_view bytes) = 0;
    virtual IoResult<void> flush() = 0;
    // The colour terminal behind this output, or nullptr for plain output.
    virtual ColorTerminal* color_terminal() { return nullptr; }
};

class ColorTerminal : public ReportOutput {
  public:
    // True when the operation had an effect.
    virtual IoResult<bool> set_foreground(unsigned color) = 0;
    virtual IoResult<bool> reset() = 0;
    ColorTerminal* color_terminal() override { return this; }
};

inline constexpr unsigned COLOR_RED = 1;
inline constexpr unsigned COLOR_GREEN = 2;
inline constexpr unsigned COLOR_YELLOW = 3;
inline constexpr unsigned COLOR_CYAN = 6;

// Plain output over any sink.
std::unique_ptr<ReportOutput> make_plain_out(std::unique_ptr<ByteSink> sink);

// Standard output: with colour enabled, a terminal-description terminal when TERM names a
// description (or MSYSCON is mintty.exe), else the Windows console terminal on Windows, else
// plain. Without colour it is always plain: a terminal would write the same bytes, and
// looking one up costs a search through the terminal descriptions.
std::unique_ptr<ReportOutput> open_report_output(bool color_enabled);

// Sets the colour (when enabled and a terminal), writes the word, resets, flushes.
IoResult<void> write_colored(ReportOutput& out, std::string_view word, unsigned color,
                             bool color_enabled);

}  // namespace runner
