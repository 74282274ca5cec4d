// First-install primer suite: `zorbel hook-check` offers the primer exactly once after the
// plugin is installed, records that in its sentinel, and stays silent where the offer
// would be wrong.

#include <iterator>
#include <string>
#include <string_view>

#include "failure/checks.hpp"
#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"
#include "runner/entry.hpp"
#include "runner/test_descriptor.hpp"
#include "tests/home_fixture.hpp"
#include "tests/hook_invocation.hpp"
#include "text/utf8.hpp"

namespace {

using failure::debug_exit_status;
using failure::debug_optional;
using suite::extract_additional_context;
using suite::HookOutput;
using suite::IsolatedHome;
using suite::OVERRIDE_VERSION;
using suite::read_sentinel_file;
using suite::run_hook_check;
using suite::write_sentinel_file;
using text::decode_utf8_lossy;

// Plain substring search: case-sensitive, with no regard for word boundaries, and true for an
// empty `piece`.
bool contains(std::string_view text, std::string_view piece) {
    return text.find(piece) != std::string_view::npos;
}

// The opening tag alone, so a match says nothing about the body or the closing tag. Tests that
// expect no primer search the whole of standard output for it, not the extracted context, so a tag
// outside a well-formed envelope counts as well.
constexpr std::string_view PRIMER_TAG = "<tavrin-primer>";

// Follows one run in a fresh home from exit status to envelope to sentinel. The checks go from the
// broadest to the most specific, so a crash of the tool is reported as a bad exit and not as a
// missing envelope.
void first_install_emits_primer_and_writes_sentinel() {
    const IsolatedHome tmp;

    // A sentinel that was already there would let the checks at the end pass without this run
    // having written anything.
    CHECK_MSG(!read_sentinel_file(tmp.path()), "precondition: sentinel must be absent");

    // The home is passed to the tool through environment variables, together with OVERRIDE_VERSION
    // as its package version. That is why the sentinel can be looked for under `tmp` and compared
    // with that constant below.
    const auto out = run_hook_check(tmp.path(), R"({"session_id":"sess-perchless"})", {});
    // Ill-formed bytes become U+FFFD here, so broken output still reaches the checks as text and
    // is reported by them.
    const std::string stdout_text = decode_utf8_lossy(out.stdout_bytes);
    // Quotes the raw bytes in shortened form. It holds `out` by reference, so it must not outlive
    // this function.
    const auto shown_stdout = [&out] { return suite::shown_answer(out.stdout_bytes); };
    CHECK_MSG(out.status.success(), "exit non-zero: {} stderr={} stdout={}",
              debug_exit_status(out.status), suite::shown_answer(out.stderr_bytes), shown_stdout());

    // Yields an optional: output without the expected envelope gives no value, which the next
    // check reports with both streams.
    const auto envelope = extract_additional_context(stdout_text);
    CHECK_MSG(envelope, "expected PreToolUse additionalContext envelope; stdout={} stderr={}",
              shown_stdout(), suite::shown_answer(out.stderr_bytes));
    // Refers into `envelope` without copying. The check above has to stay ahead of this line,
    // because an empty optional must not be dereferenced.
    const std::string& context = *envelope;
    CHECK_MSG(contains(context, PRIMER_TAG),
              "additionalContext must contain <tavrin-primer>; got: {}",
              suite::shown_answer(context));
    // The primer has to stand outside the message wrapper and, as the next check asks, without the
    // system banner, so finding the tag alone is not enough.
    CHECK_MSG(!contains(context, "<zorbel_messages>"),
              "primer must NOT be wrapped in <zorbel_messages>; got: {}",
              suite::shown_answer(context));
    CHECK_MSG(!contains(context, "[ZORBEL SYSTEM]"),
              "primer must NOT contain [ZORBEL SYSTEM] banner; got: {}",
              suite::shown_answer(context));

    // Read only after the run has ended, so the file is seen as the tool finally left it.
    const auto sentinel =
        REQUIRE_VALUE_MSG(read_sentinel_file(tmp.path()),
                          "sentinel must be written at emit time (RHW-03 / T-rhw-05)");
    // Asks for the version somewhere in the file, not for equality, so other text around it does
    // not fail the test.
    CHECK_MSG(contains(sentinel, OVERRIDE_VERSION),
              "sentinel must contain override version; got: {}", sentinel);
}

// Plants the sentinel by hand instead of letting a first run write it, so this test does not
// depend on the tool's own writing. The planted version is the one hook_check_command gives the
// tool; with a different one the test would ask another question.
void sentinel_present_no_emit() {
    const IsolatedHome tmp;

    write_sentinel_file(tmp.path(), OVERRIDE_VERSION);
    // The text to compare with is read back from the file, not taken from OVERRIDE_VERSION, so
    // both sides of the later comparison come through the same reader.
    const std::string before = REQUIRE_VALUE(read_sentinel_file(tmp.path()));

    const auto out = run_hook_check(tmp.path(), R"({"session_id":"sess-already-primed"})", {});
    CHECK_MSG(out.status.success(), "exit non-zero: {}", debug_exit_status(out.status));
    const std::string stdout_text = decode_utf8_lossy(out.stdout_bytes);
    // No envelope is demanded here: empty output passes, and so does an answer about something
    // else.
    CHECK_MSG(!contains(stdout_text, PRIMER_TAG),
              "already-primed run must NOT emit primer; got: {}",
              suite::shown_answer(out.stdout_bytes));

    // A sentinel the run removed fails at this read, and one whose text it changed fails at the
    // comparison below.
    const std::string after = REQUIRE_VALUE(read_sentinel_file(tmp.path()));
    CHECK_EQ_MSG(before, after, "sentinel must be unchanged");
}

// Covers the whole cycle with the tool's own sentinel: the first run must offer the primer, and
// the second, in the same home, must not.
void second_invocation_does_not_re_prompt() {
    const IsolatedHome tmp;

    const auto out1 = run_hook_check(tmp.path(), R"({"session_id":"sess-twice"})", {});
    CHECK(out1.status.success());
    const std::string stdout1 = decode_utf8_lossy(out1.stdout_bytes);
    // Without this check a tool that never offers the primer would pass the second half of the
    // test.
    CHECK_MSG(contains(stdout1, PRIMER_TAG), "first invocation must emit primer; got: {}",
              suite::shown_answer(out1.stdout_bytes));

    // Input, environment edits and home are the same as in the first run, so a different answer
    // has to come from what that run left behind.
    const auto out2 = run_hook_check(tmp.path(), R"({"session_id":"sess-twice"})", {});
    CHECK(out2.status.success());
    const std::string stdout2 = decode_utf8_lossy(out2.stdout_bytes);
    CHECK_MSG(!contains(stdout2, PRIMER_TAG), "second invocation must NOT re-prompt; got: {}",
              suite::shown_answer(out2.stdout_bytes));

    // Checked after both runs, so it also fails if the second run removed the sentinel that the
    // first one wrote.
    const auto sentinel =
        REQUIRE_VALUE_MSG(read_sentinel_file(tmp.path()), "sentinel must exist after first emit");
    CHECK_MSG(contains(sentinel, OVERRIDE_VERSION),
              "sentinel must contain override version; got: {}", sentinel);
}

// The two messages of a run that must leave no trace: the primer tag seen in standard
// output (given that output), a sentinel written (given the file in optional debug form).
struct SilenceMessages {
    // Both members are used as run-time format strings with one argument, so each may hold a
    // single `{}`. A malformed one is not caught at compile time but throws when the message is
    // built.
    const char* primer_seen;
    const char* sentinel_written;
};

// The tool exited successfully, said nothing of the primer on standard output (standard
// error is not examined), and left no sentinel in `home`. A failure is reported at the
// caller's line, where the test states what it expects.
void expect_silent_and_unrecorded(const HookOutput& out, const std::string& home,
                                  const SilenceMessages& messages,
                                  std::source_location where = std::source_location::current()) {
    // raise_failure takes the location as an argument, so all three failures below name the
    // calling test and not this helper.
    const auto at = failure::SourceLocation::from(where);
    // Comes first because a tool that crashed early would also print no primer and write no
    // sentinel, and would otherwise look like a correct silent run.
    if (!out.status.success())
        failure::raise_failure(fmt::format("exit non-zero: {}", debug_exit_status(out.status)), at);
    const std::string stdout_text = decode_utf8_lossy(out.stdout_bytes);
    if (contains(stdout_text, PRIMER_TAG))
        failure::raise_failure(
            fmt::format(fmt::runtime(messages.primer_seen), suite::shown_answer(out.stdout_bytes)),
            at);
    if (read_sentinel_file(home)) {
        // Read again for the message: what the file holds now, or None if it went meanwhile.
        failure::raise_failure(fmt::format(fmt::runtime(messages.sentinel_written),
                                           debug_optional(read_sentinel_file(home))),
                               at);
    }
}

// Sets the variable that hook_check_command otherwise removes. The extra pairs are appended after
// the fixed edits, so the value "1" follows the removal; the reverse order would undo it.
void zorbel_echo_commune_guard_skips_emission() {
    const IsolatedHome tmp;

    // With a sentinel present the tool could stay silent for that reason, and the test would show
    // nothing about the guard.
    CHECK_MSG(!read_sentinel_file(tmp.path()),
              "assertion failed: read_sentinel_file(tmp.path()).is_none()");

    const auto out =
        run_hook_check(tmp.path(), R"({"session_id":"sess-echo"})", {{"ZORBEL_ECHO_COMMUNE", "1"}});
    expect_silent_and_unrecorded(
        out, tmp.path(),
        {
            .primer_seen = "ZORBEL_ECHO_COMMUNE subprocess must NOT see primer; got: {}",
            .sentinel_written = "guard must skip sentinel write (RHW-05); sentinel: {}",
        });
}

// Here the signal is in the input: `agent_id` beside `session_id`, with no extra environment. The
// home is as empty as in the first-install test, where the primer must appear.
void subagent_invocation_skips_primer() {
    const IsolatedHome tmp;

    CHECK_MSG(!read_sentinel_file(tmp.path()),
              "assertion failed: read_sentinel_file(tmp.path()).is_none()");

    const auto out =
        run_hook_check(tmp.path(), R"({"session_id":"sess-parent","agent_id":"sub-1"})", {});
    expect_silent_and_unrecorded(
        out, tmp.path(),
        {
            .primer_seen = "subagent must NOT see primer (RHW-06); got: {}",
            .sentinel_written = "subagent path must skip sentinel write; sentinel: {}",
        });
}

// Each entry is searched for as literal text in the extracted context, in no particular order, so
// the primer may list the commands differently.
constexpr std::string_view PRIMER_COMMANDS[] = {"/live",        "/clear", "/commune",
                                                "/list-agents", "/send",  "/signoff"};

// One row of a table-driven check: the text to find and the message for its absence. The message
// is a run-time format string whose single `{}` receives the shortened context.
struct RequiredText {
    std::string_view text;
    const char* message;
};

// The quoted labels match in the extracted context but not in raw JSON, where the quotes are
// escaped. The 9.9.9 is written out here while the tool is given OVERRIDE_VERSION, so the two have
// to be changed together.
constexpr RequiredText PRIMER_WORDING[] = {
    {"--- TAVRIN Getting Started ---",
     "additionalContext must contain the verbatim header; got: {}"},
    {"The TAVRIN plugin is installed! Do you want a brief primer?",
     "additionalContext must contain exact question wording; got: {}"},
    {"\"Yes\"", "additionalContext must contain \"Yes\" label; got: {}"},
    {"\"Skip\"", "additionalContext must contain \"Skip\" label; got: {}"},
    {"<version>9.9.9</version>",
     "additionalContext must contain <version>9.9.9</version>; got: {}"},
};

void primer_body_contains_verbatim_blurb() {
    const IsolatedHome tmp;

    const auto out = run_hook_check(tmp.path(), R"({"session_id":"sess-verbatim"})", {});
    CHECK_MSG(out.status.success(), "exit non-zero: {}", debug_exit_status(out.status));
    const std::string stdout_text = decode_utf8_lossy(out.stdout_bytes);
    const auto envelope = extract_additional_context(stdout_text);
    CHECK_MSG(envelope, "expected PreToolUse envelope; stdout={}",
              suite::shown_answer(out.stdout_bytes));
    const std::string& context = *envelope;

    for (std::string_view command : PRIMER_COMMANDS) {
        CHECK_MSG(contains(context, command),
                  "additionalContext must contain literal `{}`; got: {}", command,
                  suite::shown_answer(context));
    }
    // fmt::runtime is needed because the format string comes from the table and is not a constant
    // at the call.
    for (const RequiredText& required : PRIMER_WORDING) {
        CHECK_MSG(contains(context, required.text), fmt::runtime(required.message),
                  suite::shown_answer(context));
    }
}

// The counterpart of RequiredText: the message is used when the text is found.
struct ForbiddenText {
    std::string_view text;
    const char* message;
};

// "<zorbel_message" has no closing bracket, so it also matches a tag with attributes. The plain
// banner does not match the longer one, where " - HIGHEST PRIORITY" stands before the bracket, so
// both need a row.
constexpr ForbiddenText PRIMER_FORBIDDEN[] = {
    {"<zorbel_messages>", "primer must NOT be wrapped in <zorbel_messages>; got: {}"},
    {"<zorbel_message", "primer must NOT be wrapped in <zorbel_message>; got: {}"},
    {"priority=\"", "primer must NOT carry priority classification; got: {}"},
    {"[ZORBEL SYSTEM]", "primer must NOT contain [ZORBEL SYSTEM] banner; got: {}"},
    {"[ZORBEL SYSTEM - HIGHEST PRIORITY]",
     "primer must NOT contain [ZORBEL SYSTEM - HIGHEST PRIORITY] banner; got: {}"},
};

// Shows that the offer depends on neither a `zorbelry` directory nor an earlier sentinel: both are
// checked to be absent before the run.
void no_sentinel_first_install_does_not_require_perch() {
    const IsolatedHome tmp;

    // Guards the test's premise: if the home fixture ever began to create this directory, the test
    // would fail here instead of quietly losing its meaning.
    CHECK_MSG(!platform::path_exists(platform::join_path(tmp.path(), "zorbelry")),
              "precondition: zorbelry/ must not exist (true perch-less first-install)");
    CHECK_MSG(!read_sentinel_file(tmp.path()),
              "assertion failed: read_sentinel_file(tmp.path()).is_none()");

    const auto out = run_hook_check(tmp.path(), R"({"session_id":"sess-no-perch"})", {});
    CHECK_MSG(out.status.success(), "exit non-zero: {}", debug_exit_status(out.status));

    const std::string stdout_text = decode_utf8_lossy(out.stdout_bytes);
    const auto envelope = extract_additional_context(stdout_text);
    CHECK_MSG(envelope, "perch-less first install MUST still emit the primer; stdout={}",
              suite::shown_answer(out.stdout_bytes));
    const std::string& context = *envelope;
    CHECK_MSG(contains(context, PRIMER_TAG),
              "additionalContext must contain <tavrin-primer>; got: {}",
              suite::shown_answer(context));
    for (const ForbiddenText& forbidden : PRIMER_FORBIDDEN) {
        CHECK_MSG(!contains(context, forbidden.text), fmt::runtime(forbidden.message),
                  suite::shown_answer(context));
    }

    const auto sentinel = REQUIRE_VALUE_MSG(read_sentinel_file(tmp.path()),
                                            "sentinel must be written on perch-less first install");
    CHECK_MSG(contains(sentinel, OVERRIDE_VERSION),
              "sentinel must contain override version; got: {}", sentinel);
}

// Turns a test that returns nothing into the function type the descriptor holds. The body is a
// template argument, so each instantiation is an ordinary function that needs no stored state.
template <void (*Body)()>
runner::TestReturn run_body() {
    // Success is reported only if the body returns normally; a failed check has to leave it
    // another way.
    Body();
    return runner::TestReturn::success();
}

// Fills in what the seven entries share. `name` is kept as a view, so it must refer to text that
// lives as long as the table, as string literals do.
constexpr runner::TestDescriptor suite_entry(std::string_view name, unsigned start_line,
                                             runner::TestFn run) {
    // The span is one line long and as wide as the name: "sentinel_present_no_emit" has 24
    // characters, so it runs from column 4 to column 28.
    constexpr unsigned start_col = 4;
    return runner::TestDescriptor{
        .name = name,
        .ignore = false,
        .ignore_message = std::nullopt,
        .source_path = "tests\\primer_first_install",
        .start_line = start_line,
        .start_col = start_col,
        .end_line = start_line,
        .end_col = start_col + static_cast<unsigned>(name.size()),
        .should_panic = runner::ExpectedFailure::no(),
        .expect_compile_failure = false,
        .compile_only = false,
        .kind = runner::TestKind::Integration,
        .run = run,
    };
}

}  // namespace

// In ascending byte order of name. The spans are those the suite has always published.
constexpr runner::TestDescriptor SUITE_TESTS[7] = {
    suite_entry("first_install_emits_primer_and_writes_sentinel", 146,
                run_body<first_install_emits_primer_and_writes_sentinel>),
    suite_entry("no_sentinel_first_install_does_not_require_perch", 440,
                run_body<no_sentinel_first_install_does_not_require_perch>),
    suite_entry("primer_body_contains_verbatim_blurb", 366,
                run_body<primer_body_contains_verbatim_blurb>),
    suite_entry("second_invocation_does_not_re_prompt", 248,
                run_body<second_invocation_does_not_re_prompt>),
    suite_entry("sentinel_present_no_emit", 211, run_body<sentinel_present_no_emit>),
    suite_entry("subagent_invocation_skips_primer", 331,
                run_body<subagent_invocation_skips_primer>),
    suite_entry("zorbel_echo_commune_guard_skips_emission", 294,
                run_body<zorbel_echo_commune_guard_skips_emission>),
};

// The count is taken from the array itself, so it follows the table when tests are added or
// removed.
int main() {
    return runner::run_test_main(SUITE_TESTS, std::size(SUITE_TESTS));
}
