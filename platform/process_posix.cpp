#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/bounded_sink.hpp"
#include "platform/child_group_posix.hpp"
#include "platform/child_io_posix.hpp"
#include "platform/environment_block.hpp"
#include "platform/environment_lock.hpp"
#include "platform/exit_cleanup.hpp"
#include "platform/owned_fd_posix.hpp"
#include "platform/process.hpp"
#include "platform/process_environment.hpp"

extern char** environ;

namespace platform {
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

}  // namespace

IoResult<std::string> read_stdin_to_end() {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return IoError::last_os_error();
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string signal_name(int signal) {
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::string();
}

IoResult<ChildOutput> run_child(const ChildCommand& command) {
    return run_child(command, ChildWaitSeam{});
}

IoResult<ChildOutput> run_child(const ChildCommand& command, const ChildWaitSeam& seam) {
    for (const EnvEdit& edit : command.env_edits) {
        if (!detail::valid_env_edit(edit.name, edit.value))
            return IoError::with_message(ErrorKind::InvalidInput, "invalid environment variable");
    }
    for (const std::string& argument : command.args) {
        if (argument.find('\0') != std::string::npos)
            return IoError::with_message(ErrorKind::InvalidInput,
                                         "argument contains a NUL character");
    }
    auto input = make_pipe();
    if (!input.ok())
        return input.error();
    auto output = make_pipe();
    if (!output.ok())
        return output.error();
    auto errors = make_pipe();
    if (!errors.ok())
        return errors.error();

    SpawnFileActions actions;
    ::posix_spawn_file_actions_adddup2(actions.get(), input.value().read_end.get(), 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), output.value().write_end.get(), 1);
    ::posix_spawn_file_actions_adddup2(actions.get(), errors.value().write_end.get(), 2);

    // The runner ignores SIGPIPE for itself; the child gets the default disposition and an
    // empty signal mask, whatever the spawning thread had. It leads a process group of its
    // own, so that it and whatever it starts can be ended together.
    SpawnAttributes attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    ::posix_spawnattr_setsigmask(attributes.get(), &empty_mask);
    ::posix_spawnattr_setpgroup(attributes.get(), 0);
    ::posix_spawnattr_setflags(
        attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argv_texts;
    argv_texts.push_back(command.program);
    argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv = null_terminated(argv_texts);
    std::vector<std::string> env_texts = child_environment(command.env_edits);
    std::vector<char*> envp = null_terminated(env_texts);

    detail::Deadline deadline;
    if (command.limits.time)
        deadline = std::chrono::steady_clock::now() + *command.limits.time;

    // posix_spawnp searches PATH only for a name without a slash. Starting the child and
    // registering it for the exit clean-up are one step: a run ending meanwhile waits for
    // the registration and then ends the child, and once it is ending no child starts.
    pid_t pid = 0;
    int spawn_error = 0;
    std::optional<detail::ChildGroup> child;
    const bool started = unless_exiting([&] {
        spawn_error = ::posix_spawnp(&pid, command.program.c_str(), actions.get(), attributes.get(),
                                     argv.data(), envp.data());
        if (spawn_error == 0)
            child.emplace(pid);
    });
    if (!started)
        return IoError::with_message(ErrorKind::Interrupted, "the process is ending");
    if (spawn_error != 0)
        return IoError::from_os(spawn_error);
    input.value().read_end.reset();
    output.value().write_end.reset();
    errors.value().write_end.reset();

    ChildOutput result;
    BoundedSink output_sink(result.stdout_bytes, command.limits.output_bytes_per_stream);
    BoundedSink error_sink(result.stderr_bytes, command.limits.output_bytes_per_stream);
    detail::ChildPipes pipes{std::move(input.value().write_end), std::move(output.value().read_end),
                             std::move(errors.value().read_end)};
    detail::PumpEnd end =
        detail::pump_child_pipes(pipes, command.stdin_bytes, output_sink, error_sink, deadline);
    if (end == detail::PumpEnd::OutputsClosed && !child->wait_exit(deadline))
        end = detail::PumpEnd::TimeLimit;
    switch (end) {
        case detail::PumpEnd::OutputsClosed:
            break;
        case detail::PumpEnd::TimeLimit:
            result.ending = ChildEnding::TimeLimit;
            result.exited_before_limit = child->exited();
            break;
        case detail::PumpEnd::OutputLimit:
            result.ending = ChildEnding::OutputLimit;
            break;
        case detail::PumpEnd::OutOfMemory:
            result.ending = ChildEnding::OutOfMemory;
            break;
    }
    if (result.ending != ChildEnding::Exited)
        child->end_group();
    pipes = {};
    result.stdout_dropped = output_sink.dropped();
    result.stderr_dropped = error_sink.dropped();

    auto status = child->reap(seam);
    if (!status.ok())
        return status.error();
    result.status = status.value();
    return result;
}

}  // namespace platform
