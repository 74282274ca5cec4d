/*
 * Pins how a backtrace is turned into text: which mode a variable's value selects, which frames
 * the short mode keeps, how entries are laid out and how raw function names are made readable. The
 * frames are built by hand and no stack is captured, so the expected texts do not depend on the
 * build or its debug information. Frames are listed innermost first throughout.
 */
#include "failure/backtrace_form.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backtrace/backtrace_names.hpp"

namespace {

using failure::BacktraceMode;

TEST(BacktraceForm, ModeFromTheVariable) {
    // The match is exact. Only an unset variable and "0" switch the backtrace off, and only "full"
    // gives the full form; everything else here, even the empty text, "FULL" and " 0" with its
    // space, gives the short one.
    const std::pair<std::optional<std::string>, BacktraceMode> cases[] = {
        {std::nullopt, BacktraceMode::Off}, {"0", BacktraceMode::Off},
        {"full", BacktraceMode::Full},      {"1", BacktraceMode::Short},
        {"", BacktraceMode::Short},         {"FULL", BacktraceMode::Short},
        {"short", BacktraceMode::Short},    {" 0", BacktraceMode::Short},
    };
    for (const auto& [value, mode] : cases)
        EXPECT_EQ(failure::backtrace_mode_from(value), mode) << value.value_or("<unset>");
}

// The address is a filler and the source position stays empty, because the trimming test compares
// symbols alone.
platform::StackFrame frame(std::string symbol) {
    return {0x1000, std::move(symbol), "", 0};
}

std::vector<std::string> names(const std::vector<platform::StackFrame>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames)
        out.push_back(f.symbol);
    return out;
}

TEST(BacktraceForm, ShortModeTrimsMachineryAboveAndRunnerBelow) {
    // Of these thirteen frames two remain. The first seven go, down to the check itself, and the
    // frame without a symbol among them must not stop the cut. The last four go as well, starting
    // at the std::function handler that calls the test's plain function pointer, just above
    // runner::run_one_test.
    const std::vector<platform::StackFrame> frames = {
        frame("platform::capture_backtrace"),
        frame("write_backtrace_part"),  // inlined, so without its namespace
        frame("failure::write_failure_report"),
        frame("std::_Function_handler<void (), "
              "failure::standard_report_writer()::{lambda}>::_M_invoke"),
        frame(""),
        frame("failure::raise_failure"),
        frame("void failure::check_eq<std::string, std::string>"),
        frame("suite::helper"),
        frame("suite::first_install_emits_primer"),
        frame("std::_Function_handler<void (), void (*)()>::_M_invoke"),
        frame("runner::run_one_test"),
        frame("runner::worker_main"),
        frame("main"),
    };
    EXPECT_EQ(names(failure::trim_short_backtrace(frames)),
              (std::vector<std::string>{"suite::helper", "suite::first_install_emits_primer"}));
    // Without runner frames everything below the check stays.
    const std::vector<platform::StackFrame> no_runner = {frame("failure::raise_failure"),
                                                         frame("body"), frame("main")};
    // Here "main" stays, although it went with the runner's frames above: it is not cut for its
    // name alone.
    EXPECT_EQ(names(failure::trim_short_backtrace(no_runner)),
              (std::vector<std::string>{"body", "main"}));
}

TEST(BacktraceForm, EntriesAndClosingNote) {
    // The second frame has neither symbol nor file, so it shows its address with "<unknown>" and
    // gets no "at" line.
    const std::vector<platform::StackFrame> frames = {
        {0x1000, "suite::test_one", "tests/primer_first_install.cpp", 150},
        {0xabc, "", "", 0},
    };
    EXPECT_EQ(failure::format_backtrace(frames, BacktraceMode::Short),
              "stack backtrace:\n"
              "   0: suite::test_one\n"
              "             at tests/primer_first_install.cpp:150\n"
              "   1: 0xabc - <unknown>\n"
              "note: Some details are omitted, run with `TEST_BACKTRACE=full` for a verbose "
              "backtrace.\n");
    // Without frames the heading still appears, and the full mode adds no closing note.
    EXPECT_EQ(failure::format_backtrace({}, BacktraceMode::Full), "stack backtrace:\n");
}

TEST(BacktraceNames, DemangledWithoutParameters) {
    // Cutting at the first parenthesis would not do. The function's own parameters and a trailing
    // const go, but the parentheses of an enclosing function stay, as in
    // "suite::test()::{lambda()#1}::operator()", and so do those in template arguments, in
    // "operator()" and in "(anonymous namespace)". Names that are not mangled, such as "main" or
    // the empty one, come back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"_ZN5suite4testEv", "suite::test"},
        {"_ZN7failure13raise_failureENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEENS_"
         "14SourceLocationE",
         "failure::raise_failure"},
        {"_ZNK3foo3barEv", "foo::bar"},
        {"main", "main"},
        {"suite::helper(int)", "suite::helper"},
        {"_ZNK5suite4TestclEv", "suite::Test::operator()"},
        {"_ZZN5suite4testEvENKUlvE_clEv", "suite::test()::{lambda()#1}::operator()"},
        {"__invoke_impl<void, suite::<lambda()> >", "__invoke_impl<void, suite::<lambda()> >"},
        // As DbgHelp names functions from a PDB.
        {"runner::`anonymous namespace'::call_test", "runner::(anonymous namespace)::call_test"},
        {"`anonymous namespace'::run_body<&(anonymous namespace)::test>",
         "(anonymous namespace)::run_body<&(anonymous namespace)::test>"},
        {"`anonymous namespace'::`anonymous namespace'::f",
         "(anonymous namespace)::(anonymous namespace)::f"},
        {"", ""},
    };
    for (const auto& [raw, readable] : cases)
        EXPECT_EQ(platform::readable_function_name(raw), readable) << raw;
}

}  // namespace
