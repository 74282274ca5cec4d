// BUILD_TARGET_RUNNER, the program (and its arguments) the tool is run through.
//
// Input: the variable's value (inputs with a NUL, which no variable can hold, are skipped).
//
// The value's words are split at each single space, so joined with spaces again they give
// the value back and none holds a space; the tool is started as the first word, with the
// other words and then the tool's own path as its leading arguments.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/property.hpp"
#include "platform/process/environment.hpp"
#include "tests/hook_invocation.hpp"

namespace {

std::string tool_path;

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : " ") + words[i];
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
    // The fuzz target itself is the tool: an existing file with a directory part.
    tool_path = (*argv)[0];
    if (tool_path.find('/') == std::string::npos)
        tool_path = "./" + tool_path;
    fuzz::expect(platform::set_env_var("BUILD_EXE_zorbel", tool_path).ok(), "the tool is set");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    if (value.find('\0') != std::string_view::npos)
        return 0;
    const std::vector<std::string> words = suite::runner_words(value);
    fuzz::expect(!words.empty() && joined(words) == value, "the words joined give the value");
    for (const std::string& word : words)
        fuzz::expect(word.find(' ') == std::string::npos, "no word holds a space");

    // An empty value cannot be set on every system, and a value that is not UTF-8 is read as
    // unset; the rest reach the tool's invocation.
    if (value.empty() || !platform::set_env_var("BUILD_TARGET_RUNNER", value).ok())
        return 0;
    const std::optional<std::string> read = platform::env_var("BUILD_TARGET_RUNNER");
    if (!read)
        return 0;
    const suite::ToolInvocation invocation = suite::locate_tool();
    std::vector<std::string> expected_args(words.begin() + 1, words.end());
    expected_args.push_back(tool_path);
    fuzz::expect(invocation.program == words.front() && invocation.leading_args == expected_args,
                 "the tool runs through the first word, the others and its path before it");
    return 0;
}
