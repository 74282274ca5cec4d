#include "selftest/support/golden.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"

namespace selftest {
namespace {

std::string golden_dir() {
    // CTest publishes the directory in the form the program sees paths (under Wine a drive
    // path); a direct run falls back to the source path compiled in.
    if (auto dir = platform::env_var("SELFTEST_GOLDEN_DIR"))
        return *dir;
    return SELFTEST_GOLDEN_DIR;
}

std::string golden_path(std::string_view name) {
    std::string relative(name);
    for (char& c : relative)
        if (c == '/')
            c = platform::path_separator();
    return platform::join_path(golden_dir(), relative);
}

// Set and neither empty nor "0": the same rule as the CTest scripts' golden files.
bool update_golden_requested() {
    const auto value = platform::env_var("UPDATE_GOLDEN");
    return value && !value->empty() && *value != "0";
}

}  // namespace

std::string read_golden(std::string_view name) {
    auto content = platform::read_file(golden_path(name));
    if (!content.ok()) {
        ADD_FAILURE() << "golden file " << name
                      << " cannot be read: " << failure::debug_io_error(content.error())
                      << " (run with UPDATE_GOLDEN=1 to create it)";
        return {};
    }
    return content.value();
}

std::string comparable_positions(std::string text) {
    if (PINNED_CHECK_POSITIONS)
        return text;
    static const std::regex position(R"(([\w./\\-]+\.[ch]pp):[0-9]+:[0-9]+)");
    // The same position in a GitHub Actions annotation of the suite's (at the start of a
    // line; what a tool printed follows other text there).
    static const std::regex annotation(
        R"((^|\n)(::(error|warning) file=[^,\n]*\.[ch]pp),line=[0-9]+)");
    return std::regex_replace(std::regex_replace(text, position, "$1:<line>:<column>"), annotation,
                              "$1$2,line=<line>");
}

void expect_golden(std::string_view name, const std::string& actual) {
    const std::string path = golden_path(name);
    if (update_golden_requested()) {
        if (!PINNED_CHECK_POSITIONS) {
            ADD_FAILURE() << "golden files pin GCC's check positions: refresh " << name
                          << " with a GCC build";
            return;
        }
        auto written = platform::write_file(path, actual);
        EXPECT_TRUE(written.ok()) << "cannot write " << path;
        return;
    }
    auto expected = platform::read_file(path);
    if (!expected.ok()) {
        ADD_FAILURE() << "golden file " << name
                      << " cannot be read: " << failure::debug_io_error(expected.error())
                      << " (run with UPDATE_GOLDEN=1 to create it)";
        return;
    }
    EXPECT_EQ(comparable_positions(expected.value()), comparable_positions(actual))
        << "output differs from golden file " << name;
}

}  // namespace selftest
