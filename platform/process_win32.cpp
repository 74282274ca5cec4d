#include <windows.h>

#include <process.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "platform/bounded_sink.hpp"
#include "platform/child_job_win32.hpp"
#include "platform/environment_block_win32.hpp"
#include "platform/environment_lock.hpp"
#include "platform/exit_cleanup.hpp"
#include "platform/filesystem.hpp"
#include "platform/owned_handle_win32.hpp"
#include "platform/process.hpp"
#include "platform/process_environment.hpp"
#include "platform/utf16_win32.hpp"

namespace platform {
namespace {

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

// A helper thread of a child's pipes, as a native thread so that its end can be waited for
// together with the child's and its blocking I/O can be cancelled. Always joined.
class PipeThread {
  public:
    PipeThread() = default;
    ~PipeThread() { join(); }
    PipeThread(const PipeThread&) = delete;
    PipeThread& operator=(const PipeThread&) = delete;

    IoResult<void> start(std::function<void()> body) {
        body_ = std::move(body);
        const auto handle = ::_beginthreadex(nullptr, 0, &PipeThread::run, this, 0, nullptr);
        if (handle == 0)
            return IoError::from_os(static_cast<std::int32_t>(::GetLastError()));
        thread_ = OwnedHandle(reinterpret_cast<HANDLE>(handle));
        return {};
    }
    HANDLE handle() const { return thread_.get(); }
    bool running() const {
        return thread_.get() != nullptr && ::WaitForSingleObject(thread_.get(), 0) == WAIT_TIMEOUT;
    }
    // Waits for the thread, cancelling its blocking I/O from time to time, for the case that
    // a process outside the child's job still holds a pipe end open.
    void join() {
        if (thread_.get() == nullptr)
            return;
        while (::WaitForSingleObject(thread_.get(), 200) == WAIT_TIMEOUT)
            ::CancelSynchronousIo(thread_.get());
        thread_.reset();
    }

  private:
    static unsigned __stdcall run(void* self) {
        static_cast<PipeThread*>(self)->body_();
        return 0;
    }

    std::function<void()> body_;
    OwnedHandle thread_;
};

// A started child in its job, ended and waited for on every way out that has not waited
// for it successfully; its handles close with it.
class SpawnedChild {
  public:
    SpawnedChild(PROCESS_INFORMATION info, detail::ChildJob job)
        : process_(info.hProcess),
          thread_(info.hThread),
          id_(info.dwProcessId),
          job_(std::move(job)) {}
    ~SpawnedChild() {
        if (!waited_)
            end();
    }
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;

    HANDLE process() const { return process_.get(); }
    HANDLE main_thread() const { return thread_.get(); }
    const detail::ChildJob& job() const { return job_; }
    bool exited() const { return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }

    // The child, and everything in its job, ended; waits until the child has.
    void end() {
        job_.terminate();
        ::TerminateProcess(process_.get(), 1);
        (void)::WaitForSingleObject(process_.get(), INFINITE);
    }

    IoResult<ExitStatus> wait(const ChildWaitSeam& seam) {
        std::optional<IoError> failure;
        if (seam.before_wait) {
            auto allowed = seam.before_wait(id_);
            if (!allowed.ok())
                failure = allowed.error();
        }
        if (!failure && ::WaitForSingleObject(process_.get(), INFINITE) == WAIT_FAILED)
            failure = IoError::last_os_error();
        DWORD code = 0;
        if (!failure && !::GetExitCodeProcess(process_.get(), &code))
            failure = IoError::last_os_error();
        if (failure) {
            end();
            waited_ = true;
            return *failure;
        }
        waited_ = true;
        ExitStatus status;
        status.code = static_cast<std::uint32_t>(code);
        return status;
    }

  private:
    OwnedHandle process_;
    OwnedHandle thread_;
    DWORD id_;
    detail::ChildJob job_;
    bool waited_ = false;
};

// A failed write (the child exited without reading) ends the writing; it is not an error.
void write_all_then_close(OwnedHandle& input, const std::string& bytes) {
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

// Reads until end of file, a read error (no output, as callers treat it) or a sink that
// refuses more; the last wakes the waiting thread through `stop`.
void read_all(const OwnedHandle& output, BoundedSink& sink, HANDLE stop) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[65536]);
    if (buffer == nullptr) {
        ::SetEvent(stop);
        return;
    }
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(output.get(), buffer.get(), 65536, &got, nullptr)) {
            // The write end closing is the pipe's end of file.
            if (::GetLastError() != ERROR_BROKEN_PIPE)
                sink.bytes().clear();
            return;
        }
        if (got == 0)
            return;
        if (!sink.append(buffer.get(), got)) {
            ::SetEvent(stop);
            return;
        }
    }
}

DWORD wait_milliseconds(const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    if (!deadline)
        return INFINITE;
    const auto now = std::chrono::steady_clock::now();
    if (now >= *deadline)
        return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
    return left >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(left);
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
    return run_child(command, ChildWaitSeam{});
}

IoResult<ChildOutput> run_child(const ChildCommand& command, const ChildWaitSeam& seam) {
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
    auto job = detail::ChildJob::create();
    if (!job.ok())
        return job.error();
    OwnedHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (stop.get() == nullptr)
        return IoError::last_os_error();

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.value().read_end.get();
    startup.StartupInfo.hStdOutput = output.value().write_end.get();
    startup.StartupInfo.hStdError = errors.value().write_end.get();
    startup.lpAttributeList = attributes.value()->get();

    // A bare program name is looked up by the system; a path is used as given.
    const std::wstring program = utf8_to_utf16(command.program);
    const bool has_directory = has_directory_part(command.program);

    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (command.limits.time)
        deadline = std::chrono::steady_clock::now() + *command.limits.time;

    ChildOutput result;
    BoundedSink output_sink(result.stdout_bytes, command.limits.output_bytes_per_stream);
    BoundedSink error_sink(result.stderr_bytes, command.limits.output_bytes_per_stream);
    // Declared before the child so that, on an early return, the child's job is ended first
    // and the helper threads then see their pipes break.
    PipeThread writer;
    PipeThread stdout_reader;
    PipeThread stderr_reader;

    // Started suspended, so that it is in its job before it can start anything itself.
    // Starting it and putting it in its job are one step for the exit clean-up: a process
    // that ended between the two would leave the child suspended outside any job.
    PROCESS_INFORMATION info{};
    std::optional<IoError> start_error;
    std::optional<SpawnedChild> child;
    const bool started = unless_exiting([&] {
        if (!::CreateProcessW(
                has_directory ? program.c_str() : nullptr, line.value().data(), nullptr, nullptr,
                TRUE, CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
                environment.value().data(), nullptr, &startup.StartupInfo, &info)) {
            start_error = IoError::last_os_error();
            return;
        }
        child.emplace(info, std::move(job.value()));
        auto assigned = child->job().assign(child->process());
        if (!assigned.ok())
            start_error = assigned.error();
    });
    if (!started)
        return IoError::with_message(ErrorKind::Interrupted, "the process is ending");
    if (start_error)
        return *start_error;
    if (::ResumeThread(child->main_thread()) == static_cast<DWORD>(-1))
        return IoError::last_os_error();
    input.value().read_end.reset();
    output.value().write_end.reset();
    errors.value().write_end.reset();

    PLATFORM_TRY(writer.start([&handle = input.value().write_end, &command] {
        write_all_then_close(handle, command.stdin_bytes);
    }));
    PLATFORM_TRY(stdout_reader.start([&handle = output.value().read_end, &output_sink, &stop] {
        read_all(handle, output_sink, stop.get());
    }));
    PLATFORM_TRY(stderr_reader.start([&handle = errors.value().read_end, &error_sink, &stop] {
        read_all(handle, error_sink, stop.get());
    }));

    // Until the child has exited and every helper is done, or a limit is reached.
    bool refused = false;  // a reader stopped: past its limit, or out of memory
    for (;;) {
        std::vector<HANDLE> pending;
        if (!child->exited())
            pending.push_back(child->process());
        for (const PipeThread* thread : {&writer, &stdout_reader, &stderr_reader})
            if (thread->running())
                pending.push_back(thread->handle());
        if (pending.empty())
            break;
        pending.push_back(stop.get());
        const DWORD woke = ::WaitForMultipleObjects(
            static_cast<DWORD>(pending.size()), pending.data(), FALSE, wait_milliseconds(deadline));
        if (woke == WAIT_TIMEOUT) {
            result.ending = ChildEnding::TimeLimit;
            result.exited_before_limit = child->exited();
            break;
        }
        if (woke == WAIT_FAILED)
            return IoError::last_os_error();
        if (woke == WAIT_OBJECT_0 + pending.size() - 1) {
            refused = true;
            break;
        }
    }
    if (result.ending != ChildEnding::Exited || refused)
        child->job().terminate();
    writer.join();
    stdout_reader.join();
    stderr_reader.join();
    // Decided once the readers are done. A reader may also have refused more just as the
    // child exited.
    if (result.ending == ChildEnding::Exited) {
        if (output_sink.out_of_memory() || error_sink.out_of_memory())
            result.ending = ChildEnding::OutOfMemory;
        else if (output_sink.over_limit() || error_sink.over_limit())
            result.ending = ChildEnding::OutputLimit;
        else if (refused)
            result.ending = ChildEnding::OutOfMemory;  // no room for a read buffer
    }
    result.stdout_dropped = output_sink.dropped();
    result.stderr_dropped = error_sink.dropped();

    auto status = child->wait(seam);
    if (!status.ok())
        return status.error();
    result.status = status.value();
    return result;
}

}  // namespace platform
