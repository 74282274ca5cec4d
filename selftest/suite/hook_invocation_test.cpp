/*
 * Checks how the hook command is found, started and read back. The extraction tests feed text
 * straight to extract_additional_context, which goes through it line by line and stops at the
 * first line that is a PreToolUse envelope. The process tests publish a probe program under the
 * tool's variable, so run_hook_check starts the probe, which reports its arguments, environment
 * and input as JSON for comparison. The locate_tool tests cover the lookup alone: the variable
 * first, otherwise the directory of the running executable. Variables are changed through
 * ScopedEnv, so they must be in place before the call that reads them.
 */
#include "tests/hook_invocation.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"
#include "selftest/support/programs.hpp"
#include "selftest/support/raised_failure.hpp"
#include "selftest/support/scoped_env.hpp"
#include "tests/home_fixture.hpp"

namespace {

using suite::extract_additional_context;

struct ExtractCase {
    const char* what;
    std::string stdout_text;
    // No value stands for two outcomes: no line was an envelope, or the first envelope had no
    // string as its context.
    std::optional<std::string> expected;
};

// Ends in the four characters x"}} and one row below cuts off exactly those to build the same
// envelope with "y", so a change to this ending has to be carried over there.
const std::string ENVELOPE_X =
    R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"x"}})";

TEST(ExtractAdditionalContextTest, FindsTheFirstPreToolUseEnvelope) {
    // Many rows put a doubtful line before ENVELOPE_X, and the result tells how that line was
    // taken. "x" means it was skipped and the search went on; no value means it was accepted as
    // the envelope and ended the search without a usable context. For duplicate members the last
    // one counts: an event name given as PreToolUse and then Stop makes the line a Stop event, so
    // it is passed over.
    const ExtractCase cases[] = {
        {"noise line then envelope, CRLF ends", "noise\r\n" + ENVELOPE_X + "\r\n", "x"},
        {"last line without line feed", "a\n" + ENVELOPE_X, "x"},
        {"escapes decoded",
         R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"a\n\"b\"\u00e9"}})",
         "a\n\"b\"\xC3\xA9"},
        {"Unicode white space around the line is trimmed",
         "\xE3\x80\x80\t " + ENVELOPE_X + " \xC2\xA0\xE2\x80\x83\n", "x"},
        {"first envelope without context wins over a later one",
         R"({"hookSpecificOutput":{"hookEventName":"PreToolUse"}})"
         "\n" +
             ENVELOPE_X + "\n",
         std::nullopt},
        {"first envelope with a non-string context",
         R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":7}})"
         "\n" +
             ENVELOPE_X,
         std::nullopt},
        {"other event and other letter case are skipped",
         R"({"hookSpecificOutput":{"hookEventName":"PostToolUse","additionalContext":"a"}})"
         "\n"
         R"({"hookSpecificOutput":{"hookEventName":"pretooluse","additionalContext":"b"}})"
         "\n" +
             ENVELOPE_X,
         "x"},
        {"JSON followed by more text is skipped",
         R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"a"}} tail)"
         "\n" +
             ENVELOPE_X,
         "x"},
        {"duplicate event name: the last counts",
         R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","hookEventName":"Stop","additionalContext":"a"}})"
         "\n"
         R"({"hookSpecificOutput":{"hookEventName":"Stop","hookEventName":"PreToolUse","additionalContext":"b"}})",
         "b"},
        {"event name that is not a string", R"({"hookSpecificOutput":{"hookEventName":1}})",
         std::nullopt},
        {"hookSpecificOutput that is an array",
         R"({"hookSpecificOutput":["PreToolUse"]})"
         "\n" +
             ENVELOPE_X,
         "x"},
        {"names spelt with escapes are the same names",
         R"({"hook\u0053pecificOutput":{"hookEventName":"Pre\u0054oolUse","additionalContext":"e"}})",
         "e"},
        {"context before the event name",
         R"({"hookSpecificOutput":{"additionalContext":"c","hookEventName":"PreToolUse"}})", "c"},
        {"a later hookSpecificOutput replaces the earlier one whole",
         R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"a"},"hookSpecificOutput":{"additionalContext":"b"}})"
         "\n"
         R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"a"},"hookSpecificOutput":{"hookEventName":"PreToolUse"}})"
         "\n" +
             ENVELOPE_X,
         std::nullopt},
        {"a later hookSpecificOutput that is no object",
         R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"a"},"hookSpecificOutput":"PreToolUse"})"
         "\n" +
             ENVELOPE_X,
         "x"},
        {"a later context that is not a string",
         R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"a","additionalContext":null}})",
         std::nullopt},
        {"members nested deeper or beside the envelope do not count",
         R"({"hookSpecificOutput":{"x":{"hookEventName":"PreToolUse","additionalContext":"a"}},"hookEventName":"PreToolUse"})"
         "\n"
         R"({"x":{"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"b"}}})"
         "\n" +
             ENVELOPE_X,
         "x"},
        {"an envelope inside an array is not the envelope",
         "[" + ENVELOPE_X + "]\n" + ENVELOPE_X.substr(0, ENVELOPE_X.size() - 4) + "y\"}}", "y"},
        {"an envelope that is not JSON after its context is skipped",
         R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"a"},1})"
         "\n" +
             ENVELOPE_X,
         "x"},
        {"the JSON reader stops at a NUL byte, so what follows one does not count",
         R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"n"}} )" +
             std::string("\0\0}tail", 7) + "\n" + ENVELOPE_X,
         "n"},
        {"nothing at all", "", std::nullopt},
        {"only blank lines", "\n\r\n  \n", std::nullopt},
        {"a carriage return alone does not end a line", "noise\r" + ENVELOPE_X, std::nullopt},
    };
    for (const ExtractCase& c : cases)
        EXPECT_EQ(extract_additional_context(c.stdout_text), c.expected) << c.what;
}

// The envelope with an extra member nested `depth` arrays deep beside its context.
std::string envelope_nesting(std::size_t depth, const std::string& context) {
    // The outer object is itself one level, so only depth - 1 arrays are added: a depth of 3 gives
    // "extra":[[]]. The depth must be at least 1, since the unsigned subtraction would wrap at 0.
    return R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":")" +
           context + R"("},"extra":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           "}";
}

TEST(ExtractAdditionalContextTest, ALineNestedDeeperThanTheBoundIsNotJson) {
    const std::size_t bound = suite::MAX_JSON_NESTING;
    // The bound is inclusive: a line nested exactly this deep is still read, and its own context
    // is returned instead of the "x" on the line after it.
    EXPECT_EQ(
        extract_additional_context(envelope_nesting(bound, "at the bound") + "\n" + ENVELOPE_X),
        "at the bound");
    // One level more makes the whole line count as not JSON, although its envelope part is
    // complete and shallow, so the search moves on to the next line.
    EXPECT_EQ(
        extract_additional_context(envelope_nesting(bound + 1, "too deep") + "\n" + ENVELOPE_X),
        "x");
    // A line of nothing but brackets is passed over as soon as it is too deep.
    EXPECT_EQ(extract_additional_context(std::string(4 << 20, '[') + "\n" + ENVELOPE_X), "x");
    // The same 4194304 brackets, now inside hookSpecificOutput, so the bound must also hold while
    // the envelope's own members are being read. A reader that recursed once per bracket would run
    // out of stack.
    const std::string deep_object = R"({"hookSpecificOutput":{"x":)" + std::string(4 << 20, '[');
    EXPECT_EQ(extract_additional_context(deep_object + "\n" + ENVELOPE_X), "x");
}

// Wide lines are read in one pass whatever their width: an envelope with a wide member
// beside its context is found, and a wide line of empty objects is passed over.
TEST(ExtractAdditionalContextTest, WideLinesAreReadWhole) {
    std::string wide;
    for (int i = 0; i < 100000; ++i)
        wide += "{},";
    // The repeated text ends in a comma, so a final {} is needed to close the array as valid JSON.
    // The context comes after the wide member, so it is found only if the reader gets through all
    // 100001 objects.
    const std::string envelope_with_wide_member =
        R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","wide":[)" + wide +
        R"({}],"additionalContext":"wide"}})";
    EXPECT_EQ(extract_additional_context(envelope_with_wide_member), "wide");
    EXPECT_EQ(extract_additional_context("[" + wide + "{}]\n" + ENVELOPE_X), "x");
    // The width is now in the number of lines: 100000 short lines, each valid JSON without an
    // envelope, have to be passed over before the last one is reached.
    std::string many_lines;
    for (int i = 0; i < 100000; ++i)
        many_lines += i % 2 == 0 ? "{}\n" : "{\"a\":1}\n";
    EXPECT_EQ(extract_additional_context(many_lines + ENVELOPE_X), "x");
}

// The probe stands in for the tool and reports what it was given.
class HookCheckWithProbe : public ::testing::Test {
  protected:
    // Must stay the first member. Members are initialised in the order of their declaration, and
    // published_tool below reads this string.
    std::string probe = selftest::built_program("suite_child_probe");
    selftest::ScopedEnv published_tool{"BUILD_EXE_zorbel", probe};
    // Clears a runner that the test run itself may have inherited, which would otherwise be
    // started in place of the probe and add arguments to the report.
    selftest::ScopedEnv no_runner{"BUILD_TARGET_RUNNER", std::nullopt};
};

TEST_F(HookCheckWithProbe, DeliversExactlyTheArgumentEnvironmentAndInput) {
    selftest::ScopedEnv inherited("SUITE_PROBE_INHERITED", "kept");
    // The values set here show which rule applies to each variable: the session and handoff
    // variables must not reach the child, the guard must change from "0" to "1", and the echo
    // variable must arrive with the value passed to the call.
    selftest::ScopedEnv session("ZORBEL_SESSION_ID", "must-go");
    selftest::ScopedEnv handoff("ZORBEL_HANDOFF_CHILD", "must-go");
    selftest::ScopedEnv echo("ZORBEL_ECHO_COMMUNE", "must-go");
    selftest::ScopedEnv guard("TAVRIN_TRAMPOLINE_GUARD", "0");
    auto home = suite::TempHome::create();
    ASSERT_TRUE(home.ok());
    const std::string& path = home.value().path();
    const std::string input = "{\"session_id\":\"s\xC3\xA9\"}";

    // The extra entries have the last word: ZORBEL_ECHO_COMMUNE arrives as "1" although the suite
    // holds "must-go", and HOME arrives as given while USERPROFILE still names the temporary home.
    const suite::HookOutput out =
        suite::run_hook_check(path, input, {{"ZORBEL_ECHO_COMMUNE", "1"}, {"HOME", "/overridden"}});
    ASSERT_TRUE(out.status.success()) << out.stderr_bytes;
    const auto report = nlohmann::json::parse(out.stdout_bytes);

    EXPECT_EQ(report["args"], nlohmann::json::array({"hook-check"}));
    const auto& env = report["env"];
    EXPECT_EQ(env["TAVRIN_HOME"], path);
    EXPECT_EQ(env["CLAUDE_PLUGIN_ROOT"], path);
    EXPECT_EQ(env["USERPROFILE"], path);
    EXPECT_EQ(env["HOME"], "/overridden");
    EXPECT_EQ(env["TAVRIN_OVERRIDE_PKG_VERSION"], "9.9.9");
    EXPECT_EQ(env["TAVRIN_TRAMPOLINE_GUARD"], "1");
    EXPECT_EQ(env["ZORBEL_ECHO_COMMUNE"], "1");
    EXPECT_FALSE(env.contains("ZORBEL_SESSION_ID"));
    EXPECT_FALSE(env.contains("ZORBEL_HANDOFF_CHILD"));
    EXPECT_EQ(env["SUITE_PROBE_INHERITED"], "kept");
    // The probe reports its input in hexadecimal, so the comparison is byte for byte: c3a9 is the
    // two-byte UTF-8 form of the accented letter, and nothing such as a line feed follows the
    // closing 7d.
    EXPECT_EQ(report["stdin_hex"], "7b2273657373696f6e5f6964223a2273c3a9227d");
    // The suite's own environment is left as it was.
    EXPECT_EQ(platform::env_var("ZORBEL_SESSION_ID"), "must-go");
    EXPECT_EQ(platform::env_var("TAVRIN_HOME"), std::nullopt);
}

TEST_F(HookCheckWithProbe, ARunnerVariableIsSplitAtEachSpaceAndPrecedesTheTool) {
    // Replaces the cleared runner of the fixture until the end of this test. The two spaces
    // between a and b matter: splitting at each space leaves an empty argument between them.
    selftest::ScopedEnv with_runner("BUILD_TARGET_RUNNER", probe + " a  b");
    const suite::ToolInvocation tool = suite::locate_tool();
    EXPECT_EQ(tool.program, probe);
    // The runner becomes the program and the tool's path moves behind the runner's own arguments.
    // Both are the probe here, so its path appears in both places.
    EXPECT_EQ(tool.leading_args, (std::vector<std::string>{"a", "", "b", probe}));

    auto home = suite::TempHome::create();
    ASSERT_TRUE(home.ok());
    const auto out = suite::run_hook_check(home.value().path(), "{}", {});
    const auto report = nlohmann::json::parse(out.stdout_bytes);
    EXPECT_EQ(report["args"], nlohmann::json::array({"a", "", "b", probe, "hook-check"}));
}

TEST_F(HookCheckWithProbe, ExitStatusAndOutputOfAChildThatNeverReads) {
    // The runner setting is used to hand the probe a flag, as run_hook_check has no parameter for
    // further arguments.
    selftest::ScopedEnv with_runner("BUILD_TARGET_RUNNER", probe + " --probe-no-read");
    auto home = suite::TempHome::create();
    ASSERT_TRUE(home.ok());
    // Four mebibytes are more than a pipe usually holds, so the write cannot finish while the
    // child does not read. The call must neither hang nor fail on that, and must still return the
    // child's exit code and output.
    const auto out = suite::run_hook_check(home.value().path(), std::string(4 << 20, 'i'), {});
    EXPECT_EQ(out.status.code, 7u);
    EXPECT_EQ(out.stdout_bytes, "bye\n");
}

TEST(LocateToolTest, APathThatIsNoFileFailsWithTheLookedForPath) {
    const std::string missing = platform::join_path(platform::temp_dir().value(), "no-such-zorbel");
    selftest::ScopedEnv tool("BUILD_EXE_zorbel", missing);
    const auto text = selftest::failure_text_of([] { (void)suite::locate_tool(); });
    // The path goes through debug_text because the message shows it quoted and escaped, which
    // matters for the backslashes of Windows paths.
    EXPECT_EQ(text, "zorbel binary must be built: ToolNotFound { path: " +
                        failure::debug_text(missing) + " }");

    // A directory is not the tool either.
    selftest::ScopedEnv dir("BUILD_EXE_zorbel", platform::temp_dir().value());
    // Only the fact of a failure is checked here, not its wording. The two settings of the
    // variable are undone in reverse order, so the value from before the test comes back last.
    EXPECT_TRUE(selftest::failure_text_of([] { (void)suite::locate_tool(); }));
}

TEST(LocateToolTest, FindsTheToolBesideTheExecutableWithoutTheVariable) {
    // With the variable unset, locate_tool has to fall back on the directory of the running
    // executable. The real tool must have been built there, or this test fails.
    selftest::ScopedEnv tool("BUILD_EXE_zorbel", std::nullopt);
    selftest::ScopedEnv runner("BUILD_TARGET_RUNNER", std::nullopt);
    EXPECT_EQ(suite::locate_tool().program, selftest::built_program("zorbel"));
}

}  // namespace
