#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/environment_block_win32.hpp"
#include "platform/joining_thread.hpp"
#include "platform/process.hpp"
#include "platform/process_environment.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {
namespace {

class OwnedHandle {
  public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }

    HANDLE get() const { return handle_; }
    void reset() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
        handle_ = nullptr;
    }

  private:
    HANDLE handle_ = nullptr;
};

struct Pipe {
    OwnedHandle read_end;
    OwnedHandle write_end;
};

// Both ends start non-inheritable; only the child's end is then marked inheritable, and
// the explicit handle list of the start keeps any other inheritable handle out.
IoResult<Pipe> make_pipe(bool child_reads) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, nullptr, 0))
        return IoError::last_os_error();
    Pipe pipe{OwnedHandle(read_end), OwnedHandle(write_end)};
    HANDLE child_end = child_reads ? read_end : write_end;
    if (!::SetHandleInformation(child_end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        return IoError::last_os_error();
    return pipe;
}

class AttributeList {
  public:
    static IoResult<std::unique_ptr<AttributeList>> with_handles(std::vector<HANDLE> handles) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        auto list = std::unique_ptr<AttributeList>(new AttributeList(size, std::move(handles)));
        if (!::InitializeProcThreadAttributeList(list->get(), 1, 0, &size))
            return IoError::last_os_error();
        list->initialized_ = true;
        if (!::UpdateProcThreadAttribute(list->get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                         list->handles_.data(),
                                         list->handles_.size() * sizeof(HANDLE), nullptr, nullptr))
            return IoError::last_os_error();
        return list;
    }
    ~AttributeList() {
        if (initialized_)
            ::DeleteProcThreadAttributeList(get());
    }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    }

  private:
    AttributeList(SIZE_T size, std::vector<HANDLE> handles)
        : storage_(size), handles_(std::move(handles)) {}

    std::vector<unsigned char> storage_;
    std::vector<HANDLE> handles_;  // must outlive the start of the child
    bool initialized_ = false;
};

// A started child that is waited for exactly once; on an early exit it is terminated so
// it cannot outlive the caller.
class SpawnedChild {
  public:
    explicit SpawnedChild(PROCESS_INFORMATION info)
        : process_(info.hProcess), thread_(info.hThread) {}
    ~SpawnedChild() {
        if (!waited_) {
            ::TerminateProcess(process_.get(), 1);
            ::WaitForSingleObject(process_.get(), INFINITE);
        }
    }
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;

    IoResult<ExitStatus> wait() {
        waited_ = true;
        if (::WaitForSingleObject(process_.get(), INFINITE) == WAIT_FAILED)
            return IoError::last_os_error();
        DWORD code = 0;
        if (!::GetExitCodeProcess(process_.get(), &code))
            return IoError::last_os_error();
        ExitStatus status;
        status.code = static_cast<std::uint32_t>(code);
        return status;
    }

  private:
    OwnedHandle process_;
    OwnedHandle thread_;
    bool waited_ = false;
};

// A failed write (the child exited without reading) ends the writing; it is not an error.
void write_all_then_close(OwnedHandle input, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 20));
        DWORD put = 0;
        if (!::WriteFile(input.get(), bytes.data() + written, chunk, &put, nullptr))
            break;
        written += put;
    }
    input.reset();
}

void read_all(const OwnedHandle& output, std::string& sink) {
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(output.get(), buffer, sizeof buffer, &got, nullptr)) {
            // The write end closing is the pipe's end of file.
            if (::GetLastError() != ERROR_BROKEN_PIPE)
                sink.clear();
            return;
        }
        if (got == 0)
            return;
        sink.append(buffer, got);
    }
}

// Quoting that the C runtime's argument parser undoes: backslashes are literal except
// before a double quote, where each pair stands for one backslash.
void append_quoted_argument(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

IoResult<std::wstring> command_line(const ChildCommand& command) {
    const std::wstring program = utf8_to_utf16(command.program);
    // The program name is parsed without escapes, so it cannot hold a double quote.
    if (program.find(L'"') != std::wstring::npos)
        return IoError::with_message(ErrorKind::InvalidInput,
                                     "program path contains a double quote");
    std::wstring line = L"\"" + program + L"\"";
    for (const std::string& argument : command.args) {
        if (argument.find('\0') != std::string::npos)
            return IoError::with_message(ErrorKind::InvalidInput,
                                         "argument contains a NUL character");
        line += L' ';
        append_quoted_argument(line, utf8_to_utf16(argument));
    }
    return line;
}

}  // namespace

std::string signal_name(int) {
    return {};
}

IoResult<std::string> read_stdin_to_end() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(input, buffer, sizeof buffer, &got, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE)
                return bytes;
            return IoError::last_os_error();
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

IoResult<ChildOutput> run_child(const ChildCommand& command) {
    for (const EnvEdit& edit : command.env_edits) {
        if (!detail::valid_env_edit(edit.name, edit.value))
            return IoError::with_message(ErrorKind::InvalidInput, "invalid environment variable");
    }
    auto line = command_line(command);
    if (!line.ok())
        return line.error();
    auto environment = child_environment_block(command.env_edits);
    if (!environment.ok())
        return environment.error();

    auto input = make_pipe(true);
    if (!input.ok())
        return input.error();
    auto output = make_pipe(false);
    if (!output.ok())
        return output.error();
    auto errors = make_pipe(false);
    if (!errors.ok())
        return errors.error();

    auto attributes =
        AttributeList::with_handles({input.value().read_end.get(), output.value().write_end.get(),
                                     errors.value().write_end.get()});
    if (!attributes.ok())
        return attributes.error();

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.value().read_end.get();
    startup.StartupInfo.hStdOutput = output.value().write_end.get();
    startup.StartupInfo.hStdError = errors.value().write_end.get();
    startup.lpAttributeList = attributes.value()->get();

    // A bare program name is looked up by the system; a path is used as given.
    const std::wstring program = utf8_to_utf16(command.program);
    const bool has_directory = program.find_first_of(L"\\/:") != std::wstring::npos;

    ChildOutput result;
    JoiningThread writer;
    JoiningThread stdout_reader;
    JoiningThread stderr_reader;

    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(has_directory ? program.c_str() : nullptr, line.value().data(), nullptr,
                          nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                          environment.value().data(), nullptr, &startup.StartupInfo, &info))
        return IoError::last_os_error();
    SpawnedChild child(info);
    input.value().read_end.reset();
    output.value().write_end.reset();
    errors.value().write_end.reset();

    PLATFORM_TRY(writer.start([handle = std::move(input.value().write_end), &command]() mutable {
        write_all_then_close(std::move(handle), command.stdin_bytes);
    }));
    PLATFORM_TRY(stdout_reader.start([&handle = output.value().read_end,
                                      &sink = result.stdout_bytes] { read_all(handle, sink); }));
    PLATFORM_TRY(stderr_reader.start([&handle = errors.value().read_end,
                                      &sink = result.stderr_bytes] { read_all(handle, sink); }));

    writer.join();
    auto status = child.wait();
    stdout_reader.join();
    stderr_reader.join();
    if (!status.ok())
        return status.error();
    result.status = status.value();
    return result;
}

}  // namespace platform
