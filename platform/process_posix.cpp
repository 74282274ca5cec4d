#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/environment_block.hpp"
#include "platform/environment_lock.hpp"
#include "platform/joining_thread.hpp"
#include "platform/process.hpp"
#include "platform/process_environment.hpp"

extern char** environ;

namespace platform {
namespace {

class OwnedFd {
  public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }

    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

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

// A started child that is reaped exactly once. Leaving scope without an exit status means
// something failed half-way: the child is killed so it cannot outlive the caller.
class SpawnedChild {
  public:
    explicit SpawnedChild(pid_t pid) : pid_(pid) {}
    ~SpawnedChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            (void)wait();
        }
    }
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;

    IoResult<ExitStatus> wait() {
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0) {
            if (errno != EINTR) {
                pid_ = -1;
                return IoError::last_os_error();
            }
        }
        pid_ = -1;
        ExitStatus status;
        if (WIFEXITED(raw))
            status.code = static_cast<std::uint32_t>(WEXITSTATUS(raw));
        if (WIFSIGNALED(raw))
            status.signal = WTERMSIG(raw);
        return status;
    }

  private:
    pid_t pid_;
};

// Writes the child's input and closes it. The child may exit without reading: the write
// then fails with EPIPE, which is expected and ignored. SIGPIPE is blocked on this thread
// so that the failed write cannot end the whole process, and a SIGPIPE it left pending is
// consumed before the thread ends.
void write_all_ignoring_broken_pipe(OwnedFd input, const std::string& bytes) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

    std::size_t written = 0;
    bool broken = false;
    while (written < bytes.size()) {
        const ssize_t put = ::write(input.get(), bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            broken = errno == EPIPE;
            break;
        }
        written += static_cast<std::size_t>(put);
    }
    if (broken) {
        const timespec no_wait{};
        while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) == SIGPIPE) {
        }
    }
    input.reset();
}

// Reads until end of file; a read error yields what the caller treats as no output.
void read_all(const OwnedFd& output, std::string& sink) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(output.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            sink.clear();
            return;
        }
        if (got == 0)
            return;
        sink.append(buffer, static_cast<std::size_t>(got));
    }
}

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
    // empty signal mask, whatever the spawning thread had.
    SpawnAttributes attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    ::posix_spawnattr_setsigmask(attributes.get(), &empty_mask);
    ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv_texts;
    argv_texts.push_back(command.program);
    argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv = null_terminated(argv_texts);
    std::vector<std::string> env_texts = child_environment(command.env_edits);
    std::vector<char*> envp = null_terminated(env_texts);

    // Declared before the child so that, on an early return, the child is killed first and
    // the helper threads then see their pipes close.
    ChildOutput result;
    JoiningThread writer;
    JoiningThread stdout_reader;
    JoiningThread stderr_reader;

    pid_t pid = 0;
    const int spawn_error = ::posix_spawnp(&pid, command.program.c_str(), actions.get(),
                                           attributes.get(), argv.data(), envp.data());
    if (spawn_error != 0)
        return IoError::from_os(spawn_error);
    SpawnedChild child(pid);
    input.value().read_end.reset();
    output.value().write_end.reset();
    errors.value().write_end.reset();

    PLATFORM_TRY(writer.start([fd = std::move(input.value().write_end), &command]() mutable {
        write_all_ignoring_broken_pipe(std::move(fd), command.stdin_bytes);
    }));
    PLATFORM_TRY(stdout_reader.start(
        [&fd = output.value().read_end, &sink = result.stdout_bytes] { read_all(fd, sink); }));
    PLATFORM_TRY(stderr_reader.start(
        [&fd = errors.value().read_end, &sink = result.stderr_bytes] { read_all(fd, sink); }));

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
