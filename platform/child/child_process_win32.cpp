#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/child/child_process.hpp"
#include "platform/child/environment_block_win32.hpp"
#include "platform/child/job_win32.hpp"
#include "platform/child/pipes_win32.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/owned_handle_win32.hpp"
#include "platform/process/command_line.hpp"
#include "platform/utf16_win32.hpp"

namespace platform::detail {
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

// The start's attributes: the handles the child inherits and, where the system takes it,
// the job it starts in.
class AttributeList {
  public:
    static IoResult<std::unique_ptr<AttributeList>> create(std::vector<HANDLE> handles,
                                                           HANDLE job) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 2, 0, &size);
        auto list =
            std::unique_ptr<AttributeList>(new AttributeList(size, std::move(handles), job));
        if (!::InitializeProcThreadAttributeList(list->get(), 2, 0, &size))
            return IoError::last_os_error();
        list->initialized_ = true;
        if (!::UpdateProcThreadAttribute(list->get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                         list->handles_.data(),
                                         list->handles_.size() * sizeof(HANDLE), nullptr, nullptr))
            return IoError::last_os_error();
        // Windows 10 and later; older systems refuse the attribute, and the child is then
        // assigned to its job once started.
        list->starts_in_job_ =
            ::UpdateProcThreadAttribute(list->get(), 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &list->job_,
                                        sizeof list->job_, nullptr, nullptr) != 0;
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
    // Whether the child starts in the job given.
    bool starts_in_job() const { return starts_in_job_; }

  private:
    AttributeList(SIZE_T size, std::vector<HANDLE> handles, HANDLE job)
        : storage_(size), handles_(std::move(handles)), job_(job) {}

    std::vector<unsigned char> storage_;
    // Both must outlive the start of the child.
    std::vector<HANDLE> handles_;
    HANDLE job_;
    bool initialized_ = false;
    bool starts_in_job_ = false;
};

// A started child in its job, ended and waited for on every way out that has not waited
// for it successfully; its handles close with it.
class SpawnedChild {
  public:
    SpawnedChild(PROCESS_INFORMATION info, ChildJob job)
        : process_(info.hProcess),
          thread_(info.hThread),
          id_(info.dwProcessId),
          job_(std::move(job)) {}
    ~SpawnedChild() {
        if (!waited_)
            (void)end();
    }
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;

    HANDLE process() const { return process_.get(); }
    HANDLE main_thread() const { return thread_.get(); }
    const ChildJob& job() const { return job_; }
    bool exited() const { return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }

    // The child, and everything in its job, ended; waits a bounded while until the child
    // has. True when it has.
    bool end() {
        job_.terminate();
        ::TerminateProcess(process_.get(), 1);
        return wait_for_end();
    }

    // How the child ended. One that has not exited within a bounded while (it exited, or
    // it was ended, before this is called) is ended once more, and if it has still not
    // ended, its status is empty: the run is reported as not finished rather than waited
    // for without end.
    IoResult<ExitStatus> wait(const ChildWaitSeam& seam) {
        std::optional<IoError> failure;
        if (seam.before_wait) {
            auto allowed = seam.before_wait(id_);
            if (!allowed.ok())
                failure = allowed.error();
        }
        waited_ = true;
        if (failure) {
            (void)end();
            return *failure;
        }
        if (!wait_for_end() && !end())
            return ExitStatus{};
        DWORD code = 0;
        if (!::GetExitCodeProcess(process_.get(), &code)) {
            failure = IoError::last_os_error();
            (void)end();
            return *failure;
        }
        // Whatever the child left running in its job ends with it, also after a normal exit.
        job_.terminate();
        ExitStatus status;
        status.code = static_cast<std::uint32_t>(code);
        return status;
    }

  private:
    // A process that was ended has ended once its pending I/O has, which a hung device or
    // network share can hold up for ever; this is how long it is given.
    static constexpr auto ENDING_BOUND = std::chrono::seconds(5);

    bool wait_for_end() const {
        const auto milliseconds = std::chrono::milliseconds(ENDING_BOUND).count();
        return ::WaitForSingleObject(process_.get(), static_cast<DWORD>(milliseconds)) ==
               WAIT_OBJECT_0;
    }

    OwnedHandle process_;
    OwnedHandle thread_;
    DWORD id_;
    ChildJob job_;
    bool waited_ = false;
};

// The program name is quoted without escapes (check_program has refused a double quote in
// it); the arguments hold no NUL.
std::wstring command_line(const ChildCommand& command) {
    std::vector<std::wstring> arguments;
    for (const std::string& argument : command.args)
        arguments.push_back(utf8_to_utf16(argument));
    return join_command_line(std::wstring_view(utf8_to_utf16(command.program)), arguments);
}

}  // namespace

// Members are released in reverse order: on an early way out the child's job is ended
// first, so the helper threads then see their pipes break and end too.
struct ChildProcess::State {
    std::wstring line;
    std::wstring environment;
    Pipe input;
    Pipe output;
    Pipe errors;
    std::unique_ptr<AttributeList> attributes;
    std::optional<ChildJob> job;  // moves into the child when it starts
    OwnedHandle stop;             // set by a reader that refuses more
    STARTUPINFOEXW startup{};
    // A bare program name is looked up by the system; a path is used as given.
    std::wstring program;
    bool has_directory = false;
    PipeThread writer;
    PipeThread stdout_reader;
    PipeThread stderr_reader;
    std::optional<SpawnedChild> child;
};

IoResult<void> check_program(const std::string& program) {
    // The program name is parsed without escapes, so it cannot hold a double quote.
    if (program.find('"') != std::string::npos)
        return IoError::with_message(ErrorKind::InvalidInput,
                                     "program path contains a double quote");
    return {};
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::~ChildProcess() = default;
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

IoResult<ChildProcess> ChildProcess::prepare(const ChildCommand& command) {
    auto state = std::make_unique<State>();
    state->line = command_line(command);
    PLATFORM_TRY_ASSIGN(state->environment, child_environment_block(command.env_edits));

    PLATFORM_TRY_ASSIGN(state->input, make_pipe(true));
    PLATFORM_TRY_ASSIGN(state->output, make_pipe(false));
    PLATFORM_TRY_ASSIGN(state->errors, make_pipe(false));

    PLATFORM_TRY_ASSIGN(ChildJob job, ChildJob::create());
    state->job.emplace(std::move(job));
    PLATFORM_TRY_ASSIGN(state->attributes, AttributeList::create({state->input.read_end.get(),
                                                                  state->output.write_end.get(),
                                                                  state->errors.write_end.get()},
                                                                 state->job->handle()));
    state->stop = OwnedHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (state->stop.get() == nullptr)
        return IoError::last_os_error();

    STARTUPINFOEXW& startup = state->startup;
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = state->input.read_end.get();
    startup.StartupInfo.hStdOutput = state->output.write_end.get();
    startup.StartupInfo.hStdError = state->errors.write_end.get();
    startup.lpAttributeList = state->attributes->get();

    state->program = utf8_to_utf16(command.program);
    state->has_directory = has_directory_part(command.program);
    return ChildProcess(std::move(state));
}

// Started in its job where the system takes the job as an attribute of the start;
// elsewhere started suspended and then assigned to it, so that it is in its job before it
// can start anything itself. A process that ended between the start and the assignment
// would leave the child suspended outside any job, hence both happen inside the one step
// of the caller (the suspended child in its job cannot leave anything behind: its job ends
// it with this process).
IoResult<void> ChildProcess::start() {
    State& state = *state_;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(
            state.has_directory ? state.program.c_str() : nullptr, state.line.data(), nullptr,
            nullptr, TRUE,
            CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
            state.environment.data(), nullptr, &state.startup.StartupInfo, &info))
        return IoError::last_os_error();
    state.child.emplace(info, std::move(*state.job));
    state.job.reset();
    if (state.attributes->starts_in_job())
        return {};
    return state.child->job().assign(state.child->process());
}

IoResult<void> ChildProcess::let_run() {
    if (::ResumeThread(state_->child->main_thread()) == static_cast<DWORD>(-1))
        return IoError::last_os_error();
    state_->input.read_end.reset();
    state_->output.write_end.reset();
    state_->errors.write_end.reset();
    return {};
}

IoResult<PipesEnd> ChildProcess::serve_pipes(std::string_view input, BoundedSink& output,
                                             BoundedSink& errors, Deadline deadline) {
    State& state = *state_;
    PLATFORM_TRY(state.writer.start(
        [&handle = state.input.write_end, input] { write_all_then_close(handle, input); }));
    PLATFORM_TRY(state.stdout_reader.start([&handle = state.output.read_end, &output, &state] {
        read_all(handle, output, state.stop.get());
    }));
    PLATFORM_TRY(state.stderr_reader.start([&handle = state.errors.read_end, &errors, &state] {
        read_all(handle, errors, state.stop.get());
    }));

    // Until the child has exited and every helper is done, or a limit is reached.
    for (;;) {
        std::vector<HANDLE> pending;
        if (!state.child->exited())
            pending.push_back(state.child->process());
        for (const PipeThread* thread : {&state.writer, &state.stdout_reader, &state.stderr_reader})
            if (thread->running())
                pending.push_back(thread->handle());
        if (pending.empty())
            return PipesEnd::Closed;
        pending.push_back(state.stop.get());
        const DWORD woke = ::WaitForMultipleObjects(
            static_cast<DWORD>(pending.size()), pending.data(), FALSE, wait_milliseconds(deadline));
        if (woke == WAIT_TIMEOUT)
            return PipesEnd::TimeLimit;
        if (woke == WAIT_FAILED)
            return IoError::last_os_error();
        if (woke == WAIT_OBJECT_0 + pending.size() - 1)
            return PipesEnd::Stopped;
    }
}

bool ChildProcess::exited() const {
    return state_->child->exited();
}

bool ChildProcess::wait_exit(Deadline deadline) const {
    return ::WaitForSingleObject(state_->child->process(), wait_milliseconds(deadline)) ==
           WAIT_OBJECT_0;
}

void ChildProcess::end_all() {
    state_->child->job().terminate();
}

void ChildProcess::close_pipes() {
    State& state = *state_;
    state.writer.join();
    state.stdout_reader.join();
    state.stderr_reader.join();
    state.input.write_end.reset();
    state.output.read_end.reset();
    state.errors.read_end.reset();
}

IoResult<ExitStatus> ChildProcess::reap(const ChildWaitSeam& seam) {
    return state_->child->wait(seam);
}

}  // namespace platform::detail

namespace platform {

// Everything a child starts is in the child's job already, and ends with it.
void adopt_orphans() {}

}  // namespace platform
