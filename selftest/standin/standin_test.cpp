// The stand-in tool on its own: the hook-check contract in every scenario the suite
// drives, and what each fault mode changes, shown as whole observable results.

#include <gtest/gtest.h>

#include "selftest/suite/utf8_path.hpp"

#include <algorithm>
#include <filesystem>

#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"
#include "selftest/support/golden.hpp"
#include "selftest/support/programs.hpp"
#include "standin/fault_mode.hpp"
#include "tests/home_fixture.hpp"
#include "text/utf8.hpp"

namespace {

namespace fs = std::filesystem;

// Has a session id but no agent id and ends without a line break; the refusals test appends one to
// show that such input is turned away.
constexpr const char* MAIN_AGENT_INPUT = R"({"session_id":"sess-standin"})";

// Builds the edits every run of the tool starts from, so the result does not depend on the
// environment the tests were started in. Callers append their own edits after these and rely on
// edits applying in order: a later edit of the same name prevails.
std::vector<platform::EnvEdit> contract_environment(const std::string& home,
                                                    const std::string& mode) {
    std::vector<platform::EnvEdit> edits;
    // Every variable that could lead to a home names the same temporary one. The "HOME elsewhere"
    // refusal breaks this agreement by changing just one of them.
    for (const char* name : {"TAVRIN_HOME", "CLAUDE_PLUGIN_ROOT", "HOME", "USERPROFILE"})
        edits.push_back({name, home});
    edits.push_back({"TAVRIN_OVERRIDE_PKG_VERSION", "9.9.9"});
    edits.push_back({"TAVRIN_TRAMPOLINE_GUARD", "1"});
    // An edit without a value removes the variable, so one set around the test run does not reach
    // the child. The "echo subprocess" scenario sets ZORBEL_ECHO_COMMUNE again afterwards.
    for (const char* name :
         {"ZORBEL_ECHO_COMMUNE", "ZORBEL_SESSION_ID", "ZORBEL_HANDOFF_CHILD", "ZORBEL_SKIP_RESUME"})
        edits.push_back({name, std::nullopt});
    edits.push_back({"ZORBEL_STANDIN_FAULT", mode});
    return edits;
}

// One output stream, line by line in debug form so line ends and replaced bytes show;
// megabyte floods are summarised by their size and last line.
std::string describe_stream(const std::string& bytes) {
    // Lines are split from the decoded text, while the size check and the reported byte count use
    // the raw bytes, since a replacement character can differ in length from what it replaces.
    const std::string text = text::decode_utf8_lossy(bytes);
    if (text.empty())
        return "  (empty)\n";
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Each piece keeps its line end, and a last piece without one runs to the end of the text.
        // "a\nb" gives "a\n" and "b"; "a\n" gives one piece, with no empty line after it.
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    // Exactly 16384 bytes are still printed in full. The last line exists here because empty text
    // has already returned.
    if (bytes.size() > 16384)
        return "  (" + std::to_string(bytes.size()) + " bytes, " + std::to_string(lines.size()) +
               " lines, the last: " + failure::debug_text(lines.back()) + ")\n";
    std::string described;
    for (const std::string& line : lines)
        described += "  " + failure::debug_text(line) + "\n";
    return described;
}

// Describes the top level of the home only; what lies inside a subdirectory does not show.
std::string describe_home(const std::string& home) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(selftest::to_path(home)))
        entries.push_back(selftest::from_path(entry.path().filename()));
    // Directory iteration has no specified order, so the names are sorted to keep the golden text
    // stable.
    std::sort(entries.begin(), entries.end());
    std::string described;
    for (const std::string& name : entries) {
        // The read itself tells files from directories: an entry whose read fails is printed as
        // "(directory)".
        auto content = platform::read_file(platform::join_path(home, name));
        described += "  " + name + ": " +
                     (content.ok() ? failure::debug_text(text::decode_utf8_lossy(content.value()))
                                   : std::string("(directory)")) +
                     "\n";
    }
    return described.empty() ? "  (empty)\n" : described;
}

// One way to prepare a home and call the tool; each row becomes one section of every mode's golden
// file.
struct Scenario {
    const char* title;
    // The sentinel is written with 9.9.9, the same version the contract environment gives as the
    // package version.
    bool preseed_sentinel;
    bool with_perch;
    // Both runs use the same home, and only the second one's status and streams are reported.
    bool twice;
    std::vector<platform::EnvEdit> extra_env;
    const char* input;
};

// Rows are described in this order, so adding, moving or renaming one changes the golden file of
// every fault mode.
const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = {
        {"first install", false, false, false, {}, MAIN_AGENT_INPUT},
        {"first install, home with zorbelry/", false, true, false, {}, MAIN_AGENT_INPUT},
        {"second run", false, false, true, {}, MAIN_AGENT_INPUT},
        {"sentinel already records 9.9.9", true, false, false, {}, MAIN_AGENT_INPUT},
        {"echo subprocess", false, false, false, {{"ZORBEL_ECHO_COMMUNE", "1"}}, MAIN_AGENT_INPUT},
        {"subagent", false, false, false, {}, R"({"session_id":"sess-parent","agent_id":"sub-1"})"},
    };
    return all;
}

// Prepares a fresh home, runs the tool and renders status, streams and remaining files as text. A
// home that cannot be created also becomes text, so it surfaces as a difference from the golden
// file.
std::string describe_scenario(const Scenario& scenario, const std::string& mode) {
    auto home = suite::TempHome::create();
    if (!home.ok())
        return "cannot create a home\n";
    const std::string& path = home.value().path();
    if (scenario.preseed_sentinel)
        suite::write_sentinel_file(path, "9.9.9");
    if (scenario.with_perch)
        fs::create_directory(selftest::to_path(path) / "zorbelry");

    // The scenario's edits must follow the contract's, or the removal of ZORBEL_ECHO_COMMUNE would
    // undo the value a scenario sets.
    auto env = contract_environment(path, mode);
    env.insert(env.end(), scenario.extra_env.begin(), scenario.extra_env.end());
    const std::string program = selftest::built_program("zorbel");
    platform::ChildOutput output;
    // Each pass overwrites the output, which leaves the last run's result for the description.
    for (int run = 0; run < (scenario.twice ? 2 : 1); ++run)
        output = selftest::run_program(program, {"hook-check"}, env, scenario.input);

    return std::string("== ") + scenario.title +
           "\nexit status: " + failure::debug_exit_status(output.status) + "\nstdout:\n" +
           describe_stream(output.stdout_bytes) + "stderr:\n" +
           describe_stream(output.stderr_bytes) + "home afterwards:\n" + describe_home(path);
}

class StandInMode : public ::testing::TestWithParam<standin::FaultModeName> {};

// Runs once per fault mode and compares all scenarios as one text, so a mode's whole effect can be
// read in a single golden file.
TEST_P(StandInMode, ObservableBehaviourInEveryScenario) {
    const std::string mode(GetParam().name);
    std::string described;
    for (const Scenario& scenario : scenarios())
        described += describe_scenario(scenario, mode);
    selftest::expect_golden("standin/" + mode + ".txt", described);
}

// The modes come from the tool's own table, so a mode added there gets a test here and needs a
// golden file.
INSTANTIATE_TEST_SUITE_P(EveryMode, StandInMode, ::testing::ValuesIn(standin::fault_mode_names()),
                         [](const auto& param_info) {
                             std::string name(param_info.param.name);
                             // GoogleTest allows no hyphen in a parameter name. Names must also be
                             // unique, so two modes may not differ only in '-' against '_'. The
                             // golden file keeps the hyphens.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Each row starts from a valid call and breaks one part of it: the arguments, the environment or
// the input.
TEST(StandInContract, RefusesCallsOutsideTheContract) {
    auto home = suite::TempHome::create();
    ASSERT_TRUE(home.ok());
    const std::string& path = home.value().path();
    const std::string program = selftest::built_program("zorbel");
    struct Refusal {
        const char* title;
        std::vector<std::string> args;
        std::vector<platform::EnvEdit> env_changes;
        // Owned text rather than a pointer, because one row builds its input by appending to the
        // shared constant.
        std::string input;
    };
    const Refusal refusals[] = {
        {"no subcommand", {}, {}, MAIN_AGENT_INPUT},
        {"other subcommand", {"hook"}, {}, MAIN_AGENT_INPUT},
        {"unknown fault mode",
         {"hook-check"},
         {{"ZORBEL_STANDIN_FAULT", "exit-2"}},
         MAIN_AGENT_INPUT},
        {"HOME elsewhere", {"hook-check"}, {{"HOME", "/elsewhere"}}, MAIN_AGENT_INPUT},
        {"no trampoline guard",
         {"hook-check"},
         {{"TAVRIN_TRAMPOLINE_GUARD", std::nullopt}},
         MAIN_AGENT_INPUT},
        {"session id inherited", {"hook-check"}, {{"ZORBEL_SESSION_ID", "s"}}, MAIN_AGENT_INPUT},
        {"input with a line end", {"hook-check"}, {}, std::string(MAIN_AGENT_INPUT) + "\n"},
        {"input without session id", {"hook-check"}, {}, R"({"agent_id":"a"})"},
        {"input that is not JSON", {"hook-check"}, {}, "session_id=s"},
    };
    std::string described;
    for (const Refusal& refusal : refusals) {
        // Fault mode "none" keeps injected faults out of the refusals; the row for an unknown mode
        // replaces it through its later edit.
        auto env = contract_environment(path, "none");
        env.insert(env.end(), refusal.env_changes.begin(), refusal.env_changes.end());
        const auto output = selftest::run_program(program, refusal.args, env, refusal.input);
        described += std::string("== ") + refusal.title +
                     "\nexit status: " + failure::debug_exit_status(output.status) + "\nstdout:\n" +
                     describe_stream(output.stdout_bytes) + "stderr:\n" +
                     describe_stream(output.stderr_bytes);
    }
    // All refused calls share one home, described once after the last, so a file left by any of
    // them would show here.
    described += "home afterwards:\n" + describe_home(path);
    selftest::expect_golden("standin/refusals.txt", described);
}

}  // namespace
