#include "selftest/failure/scenario_output.hpp"

#include <regex>
#include <sstream>

#include "failure/utf8.hpp"
#include "selftest/support/programs.hpp"

namespace failure_test {

platform::ChildOutput run_scenario(const std::string& name,
                                   const std::vector<platform::EnvEdit>& env) {
    std::vector<platform::EnvEdit> edits = {{"TEST_BACKTRACE", std::nullopt}};
    edits.insert(edits.end(), env.begin(), env.end());
    return selftest::run_program(selftest::built_program("failure_scenarios"), {name}, edits);
}

std::string normalise_report(const std::string& raw) {
    // Text-mode streams on Windows end lines with CR LF.
    const std::string text = std::regex_replace(raw, std::regex("\r\n"), "\n");
    static const std::regex thread_id(R"((thread '[^'\n]*') \(\d+\))");
    static const std::regex frame_line(R"(^ *\d+: .*$|^ +at .*$)");
    const std::string decoded =
        std::regex_replace(failure::decode_lossy(text), thread_id, "$1 (<tid>)");
    std::istringstream lines(decoded);
    std::string out;
    std::string line;
    bool in_frames = false;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, frame_line)) {
            if (!in_frames)
                out += "<frames>\n";
            in_frames = true;
            continue;
        }
        in_frames = false;
        out += line + "\n";
    }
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
