// A program named without a directory is looked for as execvp does, on the runner's own
// PATH: a file that is there but may not be run passes the search on, a file that cannot be
// run for another reason ends it, and the error says which (POSIX builds).

#include <errno.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/child/run_child.hpp"
#include "platform/files/filesystem.hpp"
#include "selftest/support/scoped_env.hpp"
#include "tests/home_fixture.hpp"

namespace {

constexpr const char* PROGRAM = "primer-search-probe";

// One directory of the search path and what it holds under the program's name.
enum class Entry { Nothing, NotAllowed, RunsAndSaysItsPlace, NoProgramFormat };

struct SearchCase {
    const char* name;
    std::vector<Entry> path;
    // What the run prints, or the system's error number it ends with.
    std::optional<std::string> printed;
    int error = 0;
};

void PrintTo(const SearchCase& search, std::ostream* out) {
    *out << search.name;
}

void write_entry(const std::string& dir, std::size_t index, Entry entry) {
    const std::string file = platform::join_path(dir, PROGRAM);
    std::ofstream out(file, std::ios::binary);
    switch (entry) {
        case Entry::Nothing:
            out.close();
            std::remove(file.c_str());
            return;
        case Entry::NotAllowed:
        case Entry::RunsAndSaysItsPlace:
            out << "#!/bin/sh\necho directory " << index << "\n";
            break;
        case Entry::NoProgramFormat:
            out << "neither a script nor a program\n";
            break;
    }
    out.close();
    ::chmod(file.c_str(), entry == Entry::NotAllowed ? 0644 : 0755);
}

class ProgramSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(ProgramSearch, FindsWhatExecvpWouldRun) {
    const SearchCase& search = GetParam();
    std::vector<suite::TempHome> dirs;
    std::string path;
    for (std::size_t i = 0; i < search.path.size(); ++i) {
        auto dir = suite::TempHome::create();
        ASSERT_TRUE(dir.ok());
        write_entry(dir.value().path(), i, search.path[i]);
        path += (i == 0 ? "" : ":") + dir.value().path();
        dirs.push_back(std::move(dir).value());
    }
    const selftest::ScopedEnv searched("PATH", path);

    const auto ran = platform::run_child({PROGRAM, {}, {}, {}});

    if (search.printed) {
        ASSERT_TRUE(ran.ok()) << ran.error().os_code().value_or(0);
        EXPECT_EQ(ran.value().stdout_bytes, *search.printed);
        EXPECT_EQ(ran.value().status.code, 0u);
    } else {
        ASSERT_FALSE(ran.ok()) << ran.value().stdout_bytes;
        EXPECT_EQ(ran.error().os_code(), search.error) << ran.error().os_code().value_or(0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runner, ProgramSearch,
    testing::Values(
        SearchCase{"FirstThatRuns",
                   {Entry::Nothing, Entry::RunsAndSaysItsPlace, Entry::RunsAndSaysItsPlace},
                   "directory 1\n"},
        SearchCase{
            "NotAllowedPassesOn", {Entry::NotAllowed, Entry::RunsAndSaysItsPlace}, "directory 1\n"},
        SearchCase{"OnlyNotAllowed", {Entry::Nothing, Entry::NotAllowed}, std::nullopt, EACCES},
        SearchCase{"Missing", {Entry::Nothing, Entry::Nothing}, std::nullopt, ENOENT},
        // Not run through a shell, and the search stops at it.
        SearchCase{"NoProgramFormatEndsTheSearch",
                   {Entry::NoProgramFormat, Entry::RunsAndSaysItsPlace},
                   std::nullopt,
                   ENOEXEC}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
