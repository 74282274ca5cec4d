/*
 * Gives one run two temporary directories of its own and afterwards reads from them what the run
 * left behind and which processes it started. The constructor makes both directories, and ready()
 * must be true before anything else is called, because the accessors dereference the optionals
 * unchecked. environment() then hands the paths to the program. The record files that appear are
 * the only link back to its tools: tool_starts() turns their names into process ids, and both
 * tools_still_running() and the destructor end processes from that list.
 */
#include "selftest/exit_cleanup/scene.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include "selftest/suite/utf8_path.hpp"
#include "selftest/support/programs.hpp"
#include "standin/hostile.hpp"

namespace exit_cleanup_test {
namespace {

// A failure is noted without stopping the test, since this runs inside a constructor's initializer
// list; the empty optional then makes ready() false.
std::optional<suite::TempHome> make_dir() {
    auto made = suite::TempHome::create();
    if (!made.ok()) {
        ADD_FAILURE() << "cannot create a temporary directory";
        return std::nullopt;
    }
    return std::move(made).value();
}

constexpr auto ENDING_GRACE = std::chrono::seconds(20);

}  // namespace

bool process_running(unsigned long id) {
#ifdef _WIN32
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr)
        return false;
    DWORD code = 0;
    // A process that has ended can still be opened while somebody holds a handle to it, so a
    // successful open is not enough and the exit code decides.
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
#else
    // Signal 0 delivers nothing and only tests whether the id can be signalled. A zombie passes
    // this test too, hence the look at its state below.
    if (::kill(static_cast<pid_t>(id), 0) != 0)
        return false;
    // Field 3 of /proc/<pid>/stat is the state, after the command name in parentheses.
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Gone between the two looks, or no /proc to look in: ask again.
    if (line.empty())
        return ::kill(static_cast<pid_t>(id), 0) == 0;
    // The last parenthesis is the one to find, because the command name may contain some itself:
    // in "12 (a) b) Z 1" the state Z stands two characters after the last one. A line too short to
    // hold a state counts as running.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
#endif
}

// Does not wait for the process to be gone, and ignores a failure, such as an id that has already
// ended.
void end_process(unsigned long id) {
#ifdef _WIN32
    if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
    }
#else
    ::kill(static_cast<pid_t>(id), SIGKILL);
#endif
}

Scene::Scene() : temp_(make_dir()), records_(make_dir()) {}

Scene::~Scene() {
    if (!records_)
        return;
    // The destructor's body runs before the members are destroyed, so the records can still be
    // read here.
    for (const auto& [id, note] : tool_starts())
        if (process_running(id))
            end_process(id);
}

std::vector<platform::EnvEdit> Scene::environment(
    const std::optional<std::string>& tool_mode,
    const std::vector<platform::EnvEdit>& extra) const {
    // The temporary directory goes under three names because POSIX programs look at TMPDIR and
    // Windows looks at TMP and TEMP.
    std::vector<platform::EnvEdit> edits = {{"TMPDIR", temp_dir()},
                                            {"TMP", temp_dir()},
                                            {"TEMP", temp_dir()},
                                            {"EXIT_CLEANUP_RECORDS", records_dir()},
                                            {standin::HELPER_RECORDS_VARIABLE, records_dir()}};
    if (tool_mode) {
        edits.push_back({"BUILD_EXE_zorbel", selftest::built_program("exit_cleanup_record_tool")});
        edits.push_back({"EXIT_CLEANUP_TOOL", *tool_mode});
    }
    edits.insert(edits.end(), extra.begin(), extra.end());
    return edits;
}

namespace {

// ThreadSanitizer's runtime creates "tsan.rodata.<pid>" in TMPDIR at a program's start and
// unlinks it a moment later; a sanitized tool killed in between leaves it. Only the tools of
// the ThreadSanitizer build have that runtime, and the file is none of the runner's doing.
bool sanitizer_runtime_file(const std::string& name) {
    constexpr std::string_view PREFIX = "tsan.rodata.";
    // Without the size check a bare "tsan.rodata." would match, as a search starting at the end of
    // the name finds no wrong character. "tsan.rodata.4711" matches, "tsan.rodata.47x" does not.
    return name.size() > PREFIX.size() && name.starts_with(PREFIX) &&
           name.find_first_not_of("0123456789", PREFIX.size()) == std::string::npos;
}

}  // namespace

std::vector<std::string> Scene::leftovers() const {
    std::vector<std::string> names;
    // Looks at the top level only, so a directory left with files in it counts as one name.
    for (const auto& entry : std::filesystem::directory_iterator(selftest::to_path(temp_dir()))) {
        std::string name = selftest::from_path(entry.path().filename());
        if (!sanitizer_runtime_file(name))
            names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::pair<unsigned long, std::string>> Scene::tool_starts() const {
    std::vector<std::pair<unsigned long, std::string>> starts;
    for (const auto& entry :
         std::filesystem::directory_iterator(selftest::to_path(records_dir()))) {
        const std::string name = selftest::from_path(entry.path().filename());
        // Only names made of digits are finished records; "4711.draft", "go" or "first-start" are
        // passed over. This also keeps std::stoul below from throwing on a name that is no number.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        starts.emplace_back(std::stoul(name), text.str());
    }
    return starts;
}

std::vector<unsigned long> Scene::tools_still_running() const {
    // One deadline serves the whole list. Once it has passed, the remaining tools are still
    // checked, but no longer waited for.
    const auto give_up = std::chrono::steady_clock::now() + ENDING_GRACE;
    std::vector<unsigned long> running;
    for (const auto& [id, note] : tool_starts()) {
        while (process_running(id) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Asked again because the loop also ends when the time is up.
        if (process_running(id)) {
            running.push_back(id);
            end_process(id);
        }
    }
    return running;
}

}  // namespace exit_cleanup_test
