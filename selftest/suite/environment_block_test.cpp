/*
 * Checks how inherited variables and a list of edits combine into a child's environment, under the
 * Windows rule (names differing only in case are one variable, sorted) and the POSIX rule (names
 * are exact, order is kept). Tables feed both rules as plain functions, so the Windows rule is
 * exercised on other systems too, with an ASCII comparison in place of the system's. Another test
 * pins the layout of the finished block. The last one starts a real child from a parent with
 * mixed-case variables and reads back, from its JSON report, which rule the platform applied.
 */
#include "platform/child/environment_block.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/child/environment_block_win32.hpp"
#endif
#include "selftest/support/programs.hpp"
#include "selftest/support/scoped_env.hpp"

namespace {

using platform::EnvEdit;
using Entries = std::vector<std::u16string>;

#ifdef _WIN32
// The system's own rule.
const platform::EnvNameOrder uppercase_order = platform::uppercase_name_order;
#else
// Windows' rule restricted to ASCII, enough for names that are ASCII.
int uppercase_order(std::u16string_view a, std::u16string_view b) {
    // Folding to upper rather than lower case decides where '_' (0x5F) falls: after 'Z' (0x5A),
    // though before 'a' (0x61). So AB sorts before a_x.
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; };
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (upper(a[i]) != upper(b[i]))
            return upper(a[i]) < upper(b[i]) ? -1 : 1;
    }
    // With an equal common part the shorter name comes first: "A" against "AB" gives -1. Zero
    // means the same variable, as for "Home" and "HOME".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}
#endif

// Entries are UTF-16 "NAME=value" strings, while edits are UTF-8 and remove the name when they
// have no value. The expected list is compared in order.
struct CaseBlindCase {
    const char* what;
    Entries inherited;
    std::vector<EnvEdit> edits;
    Entries expected;
};

TEST(EnvironmentBlock, WindowsNamesAreOneVariableWhateverTheirCaseAndComeSorted) {
    // In the row with mixed spellings, Mixed=1 is set, MIXED removes it, mixed=2 sets it again and
    // MiXeD=3 replaces that, leaving one entry under the last spelling. In the UTF-8 row the
    // literal is split before "e" because a hex escape would otherwise take that letter as another
    // digit.
    const std::vector<CaseBlindCase> cases = {
        {"uppercase order: '_' sorts after letters, per-drive entries first",
         {u"windir=C:\\Windows", u"a_x=1", u"=C:=C:\\dir", u"AB=2"},
         {{"Alpha", "a"}, {"zeta", "z"}},
         {u"=C:=C:\\dir", u"AB=2", u"Alpha=a", u"a_x=1", u"windir=C:\\Windows", u"zeta=z"}},
        {"setting HOME replaces Home under the new spelling; later spellings go",
         {u"Home=C:\\old", u"PATH=C:\\bin", u"HOME=C:\\second"},
         {{"HOME", "Z:\\home"}},
         {u"HOME=Z:\\home", u"PATH=C:\\bin"}},
        {"removing home removes Home and every other spelling",
         {u"Home=C:\\old", u"home=C:\\other", u"Path=C:\\bin"},
         {{"home", std::nullopt}},
         {u"Path=C:\\bin"}},
        {"of inherited spellings of one name the first stays",
         {u"Tmp=first", u"TEMP=t", u"TMP=second"},
         {},
         {u"TEMP=t", u"Tmp=first"}},
        {"edits apply in order across spellings",
         {u"Other=o"},
         {{"Mixed", "1"}, {"MIXED", std::nullopt}, {"mixed", "2"}, {"MiXeD", "3"}},
         {u"MiXeD=3", u"Other=o"}},
        {"edits are UTF-8, ill-formed bytes become U+FFFD",
         {},
         {{"Gr\xc3\xbc\xc3\x9f"
           "e",
           "\xc3\xbc \xf0\x9f\x98\x80 caf\xff"}},
         {u"Gr\u00fc\u00dfe=\u00fc \U0001F600 caf\uFFFD"}},
        {"nothing inherited, nothing set", {}, {{"GONE", std::nullopt}}, {}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share one expectation.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            platform::environment_with_case_blind_names(c.inherited, c.edits, uppercase_order),
            c.expected);
    }
}

#ifdef _WIN32
// Needs the system's table: the ASCII comparison used elsewhere would treat the two forms of the
// umlaut as different letters.
TEST(EnvironmentBlock, WindowsUppercaseTableCoversLettersBeyondAscii) {
    EXPECT_EQ(platform::uppercase_name_order(u"\u00c4pfel", u"\u00e4PFEL"), 0);
    EXPECT_LT(platform::uppercase_name_order(u"AB", u"a_x"), 0);
    EXPECT_GT(platform::uppercase_name_order(u"b", u"A"), 0);
    // The edit finds the inherited entry across the non-ASCII case difference, and the result
    // carries the edit's spelling.
    EXPECT_EQ(platform::environment_with_case_blind_names(
                  {u"\u00e4pfel=1"}, {{"\xc3\x84PFEL", "2"}}, platform::uppercase_name_order),
              Entries{u"\u00c4PFEL=2"});
}
#endif

// Entries here are plain byte strings, so a byte that is not valid UTF-8 must come through
// unchanged.
struct ExactCase {
    const char* what;
    std::vector<std::string> inherited;
    std::vector<EnvEdit> edits;
    std::vector<std::string> expected;
};

TEST(EnvironmentBlock, PosixNamesDifferByCaseAndKeepTheirOrder) {
    // In the long row, X is removed, N=1 is appended, X=3 goes after it, N=2 and Y=4 change their
    // entries in place, and M is added and removed again. That leaves Y=4, N=2, X=3.
    const std::vector<ExactCase> cases = {
        {"Home and HOME are two variables; a set one keeps its place, a new one goes last",
         {"PATH=/bin", "Home=/h", "HOME=/x", "A=1"},
         {{"HOME", "/new"}, {"home", std::nullopt}, {"NEW", "1"}},
         {"PATH=/bin", "Home=/h", "HOME=/new", "A=1", "NEW=1"}},
        {"later entries of an edited name are dropped",
         {"X=1", "Y=2", "X=3", "Z=4", "Z=5"},
         {{"X", "9"}, {"Z", std::nullopt}},
         {"X=9", "Y=2"}},
        {"values pass as bytes", {}, {{"V", "caf\xff"}}, {"V=caf\xff"}},
        {"edits apply in order: a removed name set again goes last, a new one set twice "
         "keeps its first place",
         {"X=1", "Y=2"},
         {{"X", std::nullopt},
          {"N", "1"},
          {"X", "3"},
          {"N", "2"},
          {"Y", "4"},
          {"M", "5"},
          {"M", std::nullopt}},
         {"Y=4", "N=2", "X=3"}},
        {"a variable set and removed is gone", {"A=1"}, {{"B", "1"}, {"B", std::nullopt}}, {"A=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::environment_with_exact_names(c.inherited, c.edits), c.expected);
    }
}

TEST(EnvironmentBlock, BlockEndsEachEntryAndItselfWithNul) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs, which would otherwise end the string early. It does
    // not count the literal's own terminator, so both final NULs are written out. The entries stay
    // in the order given; sorting is not done at this step.
    EXPECT_EQ(platform::environment_block({u"A=1", u"=C:=C:\\"}), u"A=1\0=C:=C:\\\0\0"s);
    // Without entries the block still has two NULs.
    EXPECT_EQ(platform::environment_block({}), u"\0\0"s);
}

// The child's variables whose names start with "probe_" in any case, in the order its
// environment lists them. (Wine adds variables of its own to a child's environment, in no
// particular order, so the order is checked among the test's own.)
std::vector<std::string> probe_names(const nlohmann::ordered_json& env) {
    std::vector<std::string> names;
    for (const auto& item : env.items()) {
        // A name shorter than six characters yields a shorter piece, which cannot equal the
        // prefix.
        std::string upper = item.key().substr(0, 6);
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (upper == "PROBE_")
            names.push_back(item.key());
    }
    return names;
}

// The edits spell the two inherited names in another case, so the same call replaces and removes
// them on Windows but leaves them alone elsewhere.
TEST(EnvironmentBlock, AChildSeesThePlatformsRuleForNames) {
    // Set in this process so that the child inherits both.
    selftest::ScopedEnv mixed("Probe_Mixed_Case", "parent");
    selftest::ScopedEnv removed("Probe_Removed_Case", "parent");
    const auto output = selftest::run_program(selftest::built_program("suite_child_probe"), {},
                                              {{"PROBE_MIXED_CASE", "child"},
                                               {"probe_removed_case", std::nullopt},
                                               {"probe_zz_last", "z"},
                                               {"Probe_Added", "new"},
                                               {"PROBE_AA_FIRST", "a"}});
    // The ordered JSON type keeps the sequence in which the child listed its variables; the
    // default type would sort the keys and hide it.
    const auto env = nlohmann::ordered_json::parse(output.stdout_bytes)["env"];
    // The empty default turns a missing variable into a failed comparison instead of an exception.
    EXPECT_EQ(env.value("PROBE_MIXED_CASE", ""), "child");
    EXPECT_EQ(env.value("Probe_Added", ""), "new");
#ifdef _WIN32
    // One variable per name whatever its case, sorted by the uppercase form of the names.
    EXPECT_EQ(probe_names(env), (std::vector<std::string>{"PROBE_AA_FIRST", "Probe_Added",
                                                          "PROBE_MIXED_CASE", "probe_zz_last"}));
#else
    // Names differ by case; a set variable keeps its place, new ones come last in order.
    const auto names = probe_names(env);
    // Must end the test on a short list, before the iterator three places from the end is formed.
    ASSERT_GE(names.size(), 5u);
    // The new names stand in the order of the edits, zz before Added before AA, which also shows
    // that nothing sorted them.
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"probe_zz_last", "Probe_Added", "PROBE_AA_FIRST"}));
    EXPECT_EQ(env.value("Probe_Mixed_Case", ""), "parent");
    EXPECT_EQ(env.value("Probe_Removed_Case", ""), "parent");
#endif
}

}  // namespace
