#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/child/child_process.hpp"
#include "platform/child/environment_block.hpp"
#include "platform/child/own_children_posix.hpp"
#include "platform/child/pipes_posix.hpp"
#include "platform/child/process_group_posix.hpp"
#include "platform/child/start_process_posix.hpp"
#include "platform/owned_fd_posix.hpp"
#include "platform/process/environment_lock.hpp"

extern char** environ;

namespace platform::detail {
namespace {

struct Pipe {
    OwnedFd read_end;
    OwnedFd write_end;
};

// Close-on-exec from the start, so a child started concurrently by another thread never
// inherits these ends.
IoResult<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return IoError::last_os_error();
    return Pipe{OwnedFd(fds[0]), OwnedFd(fds[1])};
}

struct ChildEnvironment {
    std::vector<std::string> entries;
    std::vector<std::string> candidates;  // where the program is searched for
};

ChildEnvironment child_environment(const std::string& program, const std::vector<EnvEdit>& edits) {
    // The exact bytes of the suite's environment, so values that are not UTF-8 reach the
    // child unchanged. The program is searched for with the suite's own PATH, as execvp does.
    ChildEnvironment environment;
    {
        std::lock_guard guard(environment_lock());
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
            environment.entries.emplace_back(*entry);
        environment.candidates = search_candidates(program, ::getenv("PATH"));
    }
    environment.entries = environment_with_exact_names(std::move(environment.entries), edits);
    return environment;
}

std::vector<char*> null_terminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// Members are released in reverse order: this process's pipe ends close before a child not
// reaped yet is ended and reaped.
struct ChildProcess::State {
    std::vector<std::string> argv_texts;
    std::vector<std::string> env_texts;
    StartPlan plan;  // points into the texts above and the pipes below
    std::optional<ChildGroup> child;
    Pipe input;
    Pipe output;
    Pipe errors;
    ChildPipes pipes;  // this process's ends, once the child runs
};

// The program is passed to the system as it is, so any name will do.
IoResult<void> check_program(const std::string&) {
    return {};
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::~ChildProcess() = default;
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

IoResult<ChildProcess> ChildProcess::prepare(const ChildCommand& command) {
    auto state = std::make_unique<State>();
    PLATFORM_TRY_ASSIGN(state->input, make_pipe());
    PLATFORM_TRY_ASSIGN(state->output, make_pipe());
    PLATFORM_TRY_ASSIGN(state->errors, make_pipe());

    state->argv_texts.push_back(command.program);
    state->argv_texts.insert(state->argv_texts.end(), command.args.begin(), command.args.end());
    ChildEnvironment environment = child_environment(command.program, command.env_edits);
    state->env_texts = std::move(environment.entries);
    StartPlan& plan = state->plan;
    plan.candidates = std::move(environment.candidates);
    plan.argv = null_terminated(state->argv_texts);
    plan.envp = null_terminated(state->env_texts);
    plan.input = state->input.read_end.get();
    plan.output = state->output.write_end.get();
    plan.errors = state->errors.write_end.get();
    return ChildProcess(std::move(state));
}

IoResult<void> ChildProcess::start() {
    const auto spawn = [this]() -> IoResult<pid_t> { return start_process(state_->plan); };
    PLATFORM_TRY_ASSIGN(const pid_t pid, start_own_child(spawn));
    state_->child.emplace(pid);
    return {};
}

IoResult<void> ChildProcess::let_run() {
    state_->input.read_end.reset();
    state_->output.write_end.reset();
    state_->errors.write_end.reset();
    state_->pipes =
        ChildPipes{std::move(state_->input.write_end), std::move(state_->output.read_end),
                   std::move(state_->errors.read_end)};
    return {};
}

IoResult<PipesEnd> ChildProcess::serve_pipes(std::string_view input, BoundedSink& output,
                                             BoundedSink& errors, Deadline deadline) {
    return pump_child_pipes(state_->pipes, input, output, errors, deadline);
}

bool ChildProcess::exited() const {
    return state_->child->exited();
}

bool ChildProcess::wait_exit(Deadline deadline) const {
    return state_->child->wait_exit(deadline);
}

void ChildProcess::end_all() {
    state_->child->end_group();
}

void ChildProcess::close_pipes() {
    state_->pipes = {};
}

IoResult<ExitStatus> ChildProcess::reap(const ChildWaitSeam& seam) {
    return state_->child->reap(seam);
}

}  // namespace platform::detail
