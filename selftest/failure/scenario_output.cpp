/*
 * Runs the failure_scenarios program and turns its output into text that can be compared between
 * runs and platforms. Reports are decoded leniently as UTF-8, lose their CR LF line ends, and then
 * pass line by line through the frame filter and the thread id filter.
 */
#include "selftest/failure/scenario_output.hpp"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "selftest/support/programs.hpp"
#include "text/utf8.hpp"

namespace failure_test {

platform::ChildOutput run_scenario(const std::string& name,
                                   const std::vector<platform::EnvEdit>& env) {
    // nullopt unsets a value inherited from the caller's shell. The given edits are added after
    // it, so a case that sets TEST_BACKTRACE relies on the later edit winning.
    std::vector<platform::EnvEdit> edits = {{"TEST_BACKTRACE", std::nullopt}};
    edits.insert(edits.end(), env.begin(), env.end());
    return selftest::run_program(selftest::built_program("failure_scenarios"), {name}, edits);
}

namespace {

std::string without_carriage_returns(const std::string& text) {
    std::string out;
    // Drops a CR only directly before an LF: "a\r\nb\r" becomes "a\nb\r".
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out.push_back(text[i]);
    return out;
}

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "thread 'name' (1234) panicked at ..." -> "thread 'name' (<tid>) panicked at ...".
std::string without_thread_id(std::string line) {
    if (!line.starts_with("thread '"))
        return line;
    // The search starts at 8, the length of "thread '". In "thread 'x' (1234)" it finds 9, the
    // digits begin at 12 and the bracket closes at 16, so 16 - 9 - 3 = 4 characters are replaced.
    const std::size_t open = line.find("' (", 8);
    if (open == std::string::npos)
        return line;
    const std::size_t close = line.find(')', open + 3);
    if (close == std::string::npos ||
        !all_digits(std::string_view(line).substr(open + 3, close - open - 3)))
        return line;
    return line.replace(open + 3, close - open - 3, "<tid>");
}

// "   3: name" or "             at file:line".
bool is_frame_line(std::string_view line) {
    const std::size_t text = line.find_first_not_of(' ');
    if (text == std::string_view::npos)
        return false;
    const std::string_view rest = line.substr(text);
    // The indentation is required here, so a message line that begins with "at " in the first
    // column is kept.
    if (text > 0 && rest.starts_with("at "))
        return true;
    const std::size_t colon = rest.find(": ");
    return colon != std::string_view::npos && all_digits(rest.substr(0, colon));
}

}  // namespace

std::string normalise_report(const std::string& raw) {
    // Text-mode streams on Windows end lines with CR LF.
    const std::string decoded = without_carriage_returns(text::decode_utf8_lossy(raw));
    std::istringstream lines(decoded);
    std::string out;
    std::string line;
    bool in_frames = false;
    while (std::getline(lines, line)) {
        if (is_frame_line(line)) {
            // A run of frame lines gives one marker however long it is; any other line ends the
            // run, so a second backtrace gets its own marker.
            if (!in_frames)
                out += "<frames>\n";
            in_frames = true;
            continue;
        }
        in_frames = false;
        out += without_thread_id(line) + "\n";
    }
    // getline hides whether the last line had a line break, and the loop added one regardless; it
    // is taken back when the input had none.
    if (!decoded.empty() && decoded.back() != '\n' && !out.empty())
        out.pop_back();
    return out;
}

std::string describe_end(const platform::ExitStatus& status) {
    if (status.code)
        return "exit " + std::to_string(*status.code);
    if (status.signal)
        return "signal " + std::to_string(*status.signal);
    return "unknown end";
}

}  // namespace failure_test
