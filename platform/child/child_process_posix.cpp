#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/child/child_process.hpp"
#include "platform/child/environment_block.hpp"
#include "platform/child/own_children_posix.hpp"
#include "platform/child/pipes_posix.hpp"
#include "platform/child/process_group_posix.hpp"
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

class SpawnFileActions {
  public:
    SpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { ::posix_spawnattr_init(&attr_); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attr_; }

  private:
    posix_spawnattr_t attr_;
};

std::vector<std::string> child_environment(const std::vector<EnvEdit>& edits) {
    // The exact bytes of the suite's environment, so values that are not UTF-8 reach the
    // child unchanged.
    std::vector<std::string> entries;
    {
        std::lock_guard guard(environment_lock());
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
            entries.emplace_back(*entry);
    }
    return environment_with_exact_names(std::move(entries), edits);
}

std::vector<char*> null_terminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

IoResult<void> close_all_but_standard(posix_spawn_file_actions_t* actions) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    const int error = ::posix_spawn_file_actions_addclosefrom_np(actions, 3);
    if (error != 0)
        return IoError::from_os(error);
#else
    // Without closefrom in the child: each descriptor open now that a child would inherit.
    const int limit = static_cast<int>(std::min(::sysconf(_SC_OPEN_MAX), 65536L));
    for (int fd = 3; fd < limit; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            ::posix_spawn_file_actions_addclose(actions, fd);
    }
#endif
    return {};
}

}  // namespace

// Members are released in reverse order: this process's pipe ends close before a child not
// reaped yet is ended and reaped.
struct ChildProcess::State {
    std::string program;
    std::vector<std::string> argv_texts;
    std::vector<char*> argv;
    std::vector<std::string> env_texts;
    std::vector<char*> envp;
    SpawnFileActions actions;
    SpawnAttributes attributes;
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

    posix_spawn_file_actions_t* actions = state->actions.get();
    ::posix_spawn_file_actions_adddup2(actions, state->input.read_end.get(), 0);
    ::posix_spawn_file_actions_adddup2(actions, state->output.write_end.get(), 1);
    ::posix_spawn_file_actions_adddup2(actions, state->errors.write_end.get(), 2);
    // Nothing else: a descriptor this process inherited without close-on-exec (a parent's
    // log, lock or pipe) would otherwise stay open in the tool and whatever it leaves running.
    PLATFORM_TRY(close_all_but_standard(actions));

    // The runner ignores SIGPIPE for itself, and a parent may have left other signals
    // ignored; the child gets every signal at its default disposition and an empty signal
    // mask, whatever the spawning thread had. It leads a process group of its own, so that
    // it and whatever it starts can be ended together.
    posix_spawnattr_t* attributes = state->attributes.get();
    sigset_t defaults;
    sigfillset(&defaults);
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    ::posix_spawnattr_setsigdefault(attributes, &defaults);
    ::posix_spawnattr_setsigmask(attributes, &empty_mask);
    ::posix_spawnattr_setpgroup(attributes, 0);
    ::posix_spawnattr_setflags(
        attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    state->program = command.program;
    state->argv_texts.push_back(command.program);
    state->argv_texts.insert(state->argv_texts.end(), command.args.begin(), command.args.end());
    state->argv = null_terminated(state->argv_texts);
    state->env_texts = child_environment(command.env_edits);
    state->envp = null_terminated(state->env_texts);
    return ChildProcess(std::move(state));
}

IoResult<void> ChildProcess::start() {
    const auto spawn = [this]() -> IoResult<pid_t> {
        // posix_spawnp searches PATH only for a name without a slash.
        pid_t spawned = 0;
        const int spawn_error =
            ::posix_spawnp(&spawned, state_->program.c_str(), state_->actions.get(),
                           state_->attributes.get(), state_->argv.data(), state_->envp.data());
        if (spawn_error != 0)
            return IoError::from_os(spawn_error);
        return spawned;
    };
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
