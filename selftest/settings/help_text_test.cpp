/*
 * Checks the help text as a whole against a golden file, and the layout of single option rows
 * against strings built from repeated characters, so that column widths can be read from the
 * counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "runner/options/help_text.hpp"
#include "selftest/support/golden.hpp"

namespace {

TEST(HelpText, IsTheWholeFixedText) {
    const std::string program = "primer_first_install";
    selftest::expect_golden("settings/help.txt", runner::help_text(&program));
}

TEST(HelpText, NamesAnUnknownProgramWithDots) {
    const std::string text = runner::help_text(nullptr);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Usage: ... [OPTIONS] [FILTERS...]");
}

struct RowCase {
    std::string option_column;
    std::vector<std::string> description;
    std::string expected;
};

TEST(HelpRow, PadsWrapsAndSqueezesWhiteSpace) {
    // Descriptions start after 24 characters. A 23-character option still leaves room for one
    // space, while 24 characters push the description down a line.
    const std::string pad(24, ' ');
    // Description lines hold up to 54 characters: 27 + 1 + 26 fits exactly, and the following "d"
    // wraps. Runs of spaces and tabs become one space.
    const RowCase cases[] = {
        // 23 characters: padded.
        {std::string(23, 'o'), {"d"}, std::string(23, 'o') + " d"},
        // 24 characters: the description moves to the next line.
        {std::string(24, 'o'), {"d"}, std::string(24, 'o') + "\n" + pad + "d"},
        {"o", {"  several   spaces\there  "}, "o" + std::string(23, ' ') + "several spaces here"},
        {"o", {"", "second"}, "o" + std::string(23, ' ') + "second"},
        {"o",
         {std::string(54, 'a'), std::string(27, 'b') + " " + std::string(26, 'c') + " d"},
         "o" + std::string(23, ' ') + std::string(54, 'a') + "\n" + pad + std::string(27, 'b') +
             " " + std::string(26, 'c') + "\n" + pad + "d"},
        // A word longer than a line keeps a line of its own.
        {"o",
         {"x " + std::string(60, 'w') + " y"},
         "o" + std::string(23, ' ') + "x\n" + pad + std::string(60, 'w') + "\n" + pad + "y"},
    };
    for (const auto& c : cases) {
        // The views point into the strings of cases, which outlive the call.
        std::vector<std::string_view> lines(c.description.begin(), c.description.end());
        EXPECT_EQ(runner::help_row(c.option_column, lines), c.expected);
    }
}

}  // namespace
