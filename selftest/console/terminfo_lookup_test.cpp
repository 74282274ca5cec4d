// Finding a terminal description: search order, subdirectories, damaged files and the
// mintty built-in.

#include <gtest/gtest.h>

#include "platform/files/filesystem.hpp"
#include "platform/os.hpp"
#include "runner/terminal/terminfo_lookup.hpp"
#include "selftest/console/compiled_description.hpp"
#include "selftest/support/scratch_dir.hpp"

namespace console_test {
namespace {

namespace cap = runner::terminfo_cap;
using runner::TerminfoEnvironment;

TEST(TerminfoLookup, SearchesTheDirectoriesInOrder) {
    struct Case {
        TerminfoEnvironment env;
        std::vector<std::string> dirs;
    };
    const std::string home_terminfo = platform::join_path("/home/u", ".terminfo");
    // TERMINFO comes first, then .terminfo under the home directory, then the default list. Once
    // TERMINFO_DIRS is set, the home directory drops out as well: "/a::/b:" splits into four
    // entries, and the two empty ones each become /usr/share/terminfo.
    const std::vector<Case> cases = {
        {{},
         {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"}},
        {{.home = "/home/u"},
         {home_terminfo, "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
          "/boot/system/data/terminfo"}},
        {{.terminfo = "/mine", .home = "/home/u"},
         {"/mine", home_terminfo, "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
          "/boot/system/data/terminfo"}},
        // TERMINFO_DIRS replaces the default list; empty entries stand for the default.
        {{.terminfo = "/mine", .terminfo_dirs = "/a::/b:", .home = "/home/u"},
         {"/mine", "/a", "/usr/share/terminfo", "/b", "/usr/share/terminfo"}},
        {{.terminfo_dirs = ""}, {"/usr/share/terminfo"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runner::terminfo_search_dirs(c.env), c.dirs)
            << c.env.terminfo_dirs.value_or("(no TERMINFO_DIRS)");
    }
}

// Writes a description whose reset string names it, so a test sees which file was used.
void write_description(const std::string& dir, const std::string& sub, const std::string& name,
                       const std::string& marker) {
    DescriptionSource source;
    source.names = name;
    source.strings = {{cap::SGR0, marker}};
    const std::string sub_dir = platform::join_path(dir, sub);
    if (!platform::path_exists(sub_dir)) {
        // A failed ASSERT returns from this helper only, so the calling test carries on without
        // the file.
        ASSERT_TRUE(platform::create_private_dir(sub_dir).ok());
    }
    ASSERT_TRUE(
        platform::write_file(platform::join_path(sub_dir, name), compile_description(source)).ok());
}

// Stores the bytes as given, without compiling them, for files that are damaged or padded on
// purpose.
void write_file_in(const std::string& dir, const std::string& sub, const std::string& name,
                   const std::string& bytes) {
    const std::string sub_dir = platform::join_path(dir, sub);
    // The size test writes first/t/tt twice, so the second call finds the subdirectory already
    // there and goes straight to writing the file.
    if (!platform::path_exists(sub_dir)) {
        ASSERT_TRUE(platform::create_private_dir(sub_dir).ok());
    }
    ASSERT_TRUE(platform::write_file(platform::join_path(sub_dir, name), bytes).ok());
}

// Turns the lookup into one comparable string: the marker of the file that was used, or a
// bracketed note when there is no description or it has no reset string.
std::string found_marker(const TerminfoEnvironment& env) {
    auto info = runner::find_terminal_description(env);
    if (!info)
        return "(none)";
    const std::string* sgr0 = info->string(cap::SGR0);
    return sgr0 ? *sgr0 : "(no sgr0)";
}

// "first" plays the part of TERMINFO, while "second" and "third" form TERMINFO_DIRS in that order.
// "home" is not part of env(); a test that wants it builds its own environment.
class TerminfoLookupFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(root_.path().empty());
        for (const char* dir : {"first", "second", "third", "home"}) {
            paths_[dir] = platform::join_path(root_.path(), dir);
            ASSERT_TRUE(platform::create_private_dir(paths_[dir]).ok());
        }
        // Created here because write_description makes only the last level, the subdirectory
        // inside the directory it is given.
        ASSERT_TRUE(
            platform::create_private_dir(platform::join_path(paths_["home"], ".terminfo")).ok());
    }

    // Only the temporary directories, so the system's own files never interfere.
    TerminfoEnvironment env(const std::string& term) {
        TerminfoEnvironment e;
        e.term = term;
        e.terminfo = paths_["first"];
        // On Windows these paths contain drive colons too, so the join depends on the splitting
        // rule that KeepsWindowsDrivesWhole checks.
        e.terminfo_dirs = paths_["second"] + ":" + paths_["third"];
        return e;
    }

    selftest::ScratchDir root_;
    std::map<std::string, std::string> paths_;
};

TEST_F(TerminfoLookupFiles, TakesTheFirstDirectoryThatHasTheFile) {
    write_description(paths_["second"], "t", "tt", "second");
    write_description(paths_["third"], "t", "tt", "third");
    EXPECT_EQ(found_marker(env("tt")), "second");
    // This file appears after a lookup of the same name has already succeeded, so the next lookup
    // has to search again and not reuse the earlier answer.
    write_description(paths_["first"], "t", "tt", "first");
    EXPECT_EQ(found_marker(env("tt")), "first");
}

TEST_F(TerminfoLookupFiles, LooksInTheHexSubdirectoryAfterTheLetterOne) {
    // 74 is the hexadecimal character code of 't', the first letter of the name.
    write_description(paths_["first"], "74", "tt", "by hex");
    EXPECT_EQ(found_marker(env("tt")), "by hex");
    // Both subdirectories now hold the name, and the letter one must win.
    write_description(paths_["first"], "t", "tt", "by letter");
    EXPECT_EQ(found_marker(env("tt")), "by letter");
}

TEST_F(TerminfoLookupFiles, SkipsDamagedFilesAndMissingDirectories) {
    write_file_in(paths_["first"], "t", "tt", "not a description");
    // The explicit length keeps the final zero byte, which a plain C string would lose. Four bytes
    // are also fewer than the 12-byte header of a description.
    write_file_in(paths_["second"], "t", "tt", std::string("\x1a\x01\x05\x00", 4));
    write_description(paths_["third"], "t", "tt", "third");
    TerminfoEnvironment e = env("tt");
    // The search now meets the damaged file in "first", a directory that does not exist, the
    // damaged file in "second", and only then the sound one in "third". None of the earlier three
    // may end the search.
    e.terminfo_dirs = platform::join_path(root_.path(), "missing") + ":" + *e.terminfo_dirs;
    EXPECT_EQ(found_marker(e), "third");
}

// A description grown far past any real one (here a sound one with a long tail) is refused
// before it is read; one of exactly the limit is still used.
TEST_F(TerminfoLookupFiles, SkipsADescriptionLargerThanAnyRealOne) {
    DescriptionSource source;
    source.names = "tt";
    source.strings = {{cap::SGR0, "oversized"}};
    const std::string compiled = compile_description(source);
    // The padding brings the first file to 65537 bytes, one over the limit, and the later one to
    // exactly 65536. Both begin with the same sound description, so the size alone decides which
    // is used.
    constexpr std::size_t limit = 64 * 1024;
    write_file_in(paths_["first"], "t", "tt",
                  compiled + std::string(limit + 1 - compiled.size(), '\0'));
    write_description(paths_["second"], "t", "tt", "second");
    EXPECT_EQ(found_marker(env("tt")), "second");

    write_file_in(paths_["first"], "t", "tt",
                  compiled + std::string(limit - compiled.size(), '\0'));
    EXPECT_EQ(found_marker(env("tt")), "oversized");
}

TEST_F(TerminfoLookupFiles, UsesTheHomeDirectoryWithoutTerminfoDirs) {
    write_description(platform::join_path(paths_["home"], ".terminfo"), "t", "tt", "home");
    // Built by hand because env() sets TERMINFO_DIRS, which would take the home directory out of
    // the search. The system's directories are in this list, but they come after the home one.
    TerminfoEnvironment e;
    e.term = "tt";
    e.home = paths_["home"];
    EXPECT_EQ(found_marker(e), "home");
}

TEST_F(TerminfoLookupFiles, NeverLeavesTheSearchDirectories) {
    // "t/../t/tt" would name a real file if it were used as a path.
    write_description(paths_["first"], "t", "tt", "escaped");
    // The backslash form matters on Windows, where it separates path components just as a slash
    // does.
    for (const std::string term : {"t/../t/tt", "..", ".", "", "t\\tt"}) {
        EXPECT_EQ(found_marker(env(term)), "(none)") << term;
    }
}

TEST(TerminfoLookup, KeepsWindowsDrivesWhole) {
    TerminfoEnvironment env;
    // On Windows a colon after a single letter that starts an entry belongs to the drive. The
    // colon after "C:\a" still separates, although a letter stands before it and a slash after it,
    // because that entry is already longer than one letter. Elsewhere each colon separates, which
    // gives five entries.
    env.terminfo_dirs = "C:\\a:/b:d:/c";
    const std::vector<std::string> expected =
        platform::is_windows() ? std::vector<std::string>{"C:\\a", "/b", "d:/c"}
                               : std::vector<std::string>{"C", "\\a", "/b", "d", "/c"};
    EXPECT_EQ(runner::terminfo_search_dirs(env), expected);
}

TEST(TerminfoLookup, FallsBackToTheMinttyBuiltInOnlyForMintty) {
    // Neither the name nor the directory is expected to exist, so no file can answer. The
    // environments below are copies of this one that differ in MSYSCON, which leaves the built-in
    // as the only possible source.
    TerminfoEnvironment unknown;
    unknown.term = "no-such-terminal-anywhere";
    unknown.terminfo_dirs = "/nonexistent-terminfo-dir";
    EXPECT_FALSE(runner::find_terminal_description(unknown).has_value());

    // The match is exact: a missing suffix, other letter case or a trailing space is enough to
    // rule the built-in out.
    for (const std::string other : {"mintty", "MINTTY.EXE", "mintty.exe ", "conhost.exe"}) {
        TerminfoEnvironment e = unknown;
        e.msyscon = other;
        EXPECT_FALSE(runner::find_terminal_description(e).has_value()) << other;
    }

    TerminfoEnvironment mintty = unknown;
    mintty.msyscon = "mintty.exe";
    auto builtin = runner::find_terminal_description(mintty);
    ASSERT_TRUE(builtin.has_value());
    EXPECT_EQ(builtin->number(cap::COLORS), 8);
    EXPECT_EQ(*builtin->string(cap::SETAF), "\x1b[3%p1%dm");
    EXPECT_EQ(*builtin->string(cap::SETAB), "\x1b[4%p1%dm");
    EXPECT_EQ(*builtin->string(cap::SGR0), "\x1b[0m");
    EXPECT_EQ(*builtin->string(cap::BOLD), "\x1b[1m");

    // Without TERM there is nothing to look up, whatever MSYSCON says.
    TerminfoEnvironment no_term = mintty;
    no_term.term.reset();
    EXPECT_FALSE(runner::find_terminal_description(no_term).has_value());
}

}  // namespace
}  // namespace console_test
