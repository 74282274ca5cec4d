// Runs a program in this process's console and says, in the console, what the run left
// behind: its exit status, and whether the console's input and output modes and its text
// attribute are what they were before. With "ctrl-c" or "ctrl-break" it first waits until
// the record tool (selftest/exit_cleanup/record_tool.cpp) has noted COUNT starts in
// EXIT_CLEANUP_RECORDS, then sends that console event (see send()), and afterwards says
// whether every noted tool has ended and what is left in the temporary directory
// SCENE_TEMP, which it gives the program as TMP and TEMP.
//
// Usage: console_scene run PROGRAM [ARGS...]
//        console_scene ctrl-c|ctrl-break COUNT PROGRAM [ARGS...]
//
// Every wait is bounded; a program or tool still running at the end is ended. Exits with 2
// when the scene cannot be set up, else 0: the lines it prints are what the test compares.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/command_line.hpp"

namespace {

constexpr DWORD PROGRAM_BOUND_MS = 60'000;
constexpr DWORD TOOL_END_BOUND_MS = 10'000;
constexpr int TOOL_START_TRIES = 600;  // of 100 ms each
constexpr DWORD TOOL_START_POLL_MS = 100;

struct ConsoleState {
    std::optional<DWORD> input_mode;
    std::optional<DWORD> output_mode;
    std::optional<WORD> attribute;

    bool operator==(const ConsoleState&) const = default;
};

std::optional<DWORD> mode_of(DWORD which) {
    DWORD mode = 0;
    if (!::GetConsoleMode(::GetStdHandle(which), &mode))
        return std::nullopt;
    return mode;
}

ConsoleState console_state() {
    ConsoleState state{mode_of(STD_INPUT_HANDLE), mode_of(STD_OUTPUT_HANDLE), std::nullopt};
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info))
        state.attribute = info.wAttributes;
    return state;
}

std::string shown(const std::optional<DWORD>& value) {
    if (!value)
        return "none";
    char text[16];
    std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(*value));
    return text;
}

// Console output of the scene's own, in the same stream the program wrote to.
void say(const std::string& line) {
    std::fputs(("scene: " + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Swallows the events this scene sends, so that only the program and its tools end.
BOOL WINAPI swallow_event(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

class OwnedHandle {
  public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (handle_ != nullptr)
            ::CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

std::optional<std::wstring> env_path(const wchar_t* name) {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2)
        return std::nullopt;
    return std::wstring(buffer, length);
}

// Process ids of the tool starts noted so far (drafts not yet renamed are not counted).
std::vector<DWORD> noted_tools(const std::wstring& records) {
    std::vector<DWORD> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(records, error)) {
        const std::wstring name = entry.path().filename().wstring();
        if (!name.empty() && name.find_first_not_of(L"0123456789") == std::wstring::npos)
            ids.push_back(static_cast<DWORD>(std::stoul(name)));
    }
    return ids;
}

std::vector<std::wstring> entries_of(const std::wstring& dir) {
    std::vector<std::wstring> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        names.push_back(entry.path().filename().wstring());
    return names;
}

// True when the tool has ended within the bound; one still running is ended.
bool tool_ended(DWORD id) {
    OwnedHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id));
    if (process.get() == nullptr)
        return true;  // gone already
    if (::WaitForSingleObject(process.get(), TOOL_END_BOUND_MS) == WAIT_OBJECT_0)
        return true;
    ::TerminateProcess(process.get(), 1);
    return false;
}

struct Event {
    DWORD event;
};

// Ctrl+C goes to every process of the console. Wine's console sends no Ctrl+Break (there
// GenerateConsoleCtrlEvent fails for it, with ERROR_INVALID_HANDLE), so that one is
// delivered to the program as a Windows console host delivers every event: a thread of the
// program's own that starts at kernelbase's CtrlRoutine with the event as its argument,
// which calls the handlers.
bool send(const Event& event, HANDLE program) {
    if (event.event == CTRL_C_EVENT)
        return ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
    const FARPROC routine = ::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine");
    if (routine == nullptr)
        return false;
    // System libraries are at the same address in every process of a session.
    const auto start =
        reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine));
    OwnedHandle thread(::CreateRemoteThread(program, nullptr, 0, start,
                                            reinterpret_cast<void*>(std::uintptr_t{event.event}), 0,
                                            nullptr));
    return thread.get() != nullptr;
}

std::optional<Event> event_named(const std::wstring& name) {
    if (name == L"ctrl-c")
        return Event{CTRL_C_EVENT};
    if (name == L"ctrl-break")
        return Event{CTRL_BREAK_EVENT};
    return std::nullopt;
}

int run_scene(const std::optional<Event>& event, std::size_t tool_count,
              const std::vector<std::wstring>& command) {
    const auto records = env_path(L"EXIT_CLEANUP_RECORDS");
    // Wine takes TMP and TEMP from its registry rather than from the host's environment, so
    // the temporary directory comes in a variable of its own and is set here, for the child.
    const auto temp = env_path(L"SCENE_TEMP");
    if (event && (!records || !temp || !::SetEnvironmentVariableW(L"TMP", temp->c_str()) ||
                  !::SetEnvironmentVariableW(L"TEMP", temp->c_str())))
        return 2;
    if (!::SetConsoleCtrlHandler(swallow_event, TRUE))
        return 2;

    const ConsoleState before = console_state();
    std::wstring line = platform::join_command_line<wchar_t>(
        command.front(), std::vector<std::wstring>(command.begin() + 1, command.end()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(command.front().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &started))
        return 2;
    OwnedHandle process(started.hProcess);
    OwnedHandle thread(started.hThread);

    if (event) {
        bool all_started = false;
        for (int tries = 0; tries < TOOL_START_TRIES && !all_started; ++tries) {
            all_started = noted_tools(*records).size() >= tool_count;
            if (!all_started)
                ::Sleep(TOOL_START_POLL_MS);
        }
        say(all_started ? "tools running: " + std::to_string(noted_tools(*records).size())
                        : "the tools did not start in time");
        say("entries in the temporary directory: " + std::to_string(entries_of(*temp).size()));
        if (!send(*event, process.get()))
            say("the event could not be sent: error " + std::to_string(::GetLastError()));
    }

    if (::WaitForSingleObject(process.get(), PROGRAM_BOUND_MS) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), PROGRAM_BOUND_MS);
        say("the program did not end in time and was ended");
    }
    DWORD status = 0;
    ::GetExitCodeProcess(process.get(), &status);
    say("exit status " + shown(status));

    const ConsoleState after = console_state();
    if (after == before) {
        say("console modes and text attribute as before");
    } else {
        say("input mode " + shown(before.input_mode) + " -> " + shown(after.input_mode));
        say("output mode " + shown(before.output_mode) + " -> " + shown(after.output_mode));
        say("text attribute " + shown(before.attribute) + " -> " + shown(after.attribute));
    }

    if (event) {
        std::size_t running = 0;
        for (DWORD id : noted_tools(*records))
            running += tool_ended(id) ? 0 : 1;
        say("tools still running: " + std::to_string(running));
        const auto left = entries_of(*temp);
        say("entries left in the temporary directory: " + std::to_string(left.size()));
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::vector<std::wstring> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == L"run")
        return run_scene(std::nullopt, 0, {args.begin() + 1, args.end()});
    if (args.size() >= 3) {
        if (const auto event = event_named(args[0]))
            return run_scene(event, std::stoul(args[1]), {args.begin() + 2, args.end()});
    }
    return 2;
}
