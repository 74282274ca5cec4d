// The least the suite must do: the same eight `zorbel hook-check` runs as its seven tests,
// with the same standard input and environment, each test in a fresh private home removed
// afterwards, each run with three pipes read to the end. Written against POSIX directly,
// so the floor owes nothing to the project's own child runner.
// With --thread-per-test each test runs on a thread of its own with the runner's 2 MiB
// stack, started after the previous one was joined: the least a runner that gives every
// test a worker thread can do.
//     bench_spawn_floor [--thread-per-test] [ZORBEL]   (default: $BUILD_EXE_zorbel)

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

constexpr std::string_view PRIMER_TAG = "<tavrin-primer>";

struct Run {
    const char* stdin_text;
    bool echo_commune;  // ZORBEL_ECHO_COMMUNE=1 in the child's environment
    bool offers_primer;
};

struct TestCase {
    bool sentinel_first;  // the home starts with the sentinel already written
    std::vector<Run> runs;
};

// Eight runs in seven tests, since the fourth test sends the same session twice. Runs of one test
// share a home, so there the second run meets whatever the first left behind and is expected to
// offer nothing.
const std::vector<TestCase> SUITE = {
    {false, {{R"({"session_id":"sess-perchless"})", false, true}}},
    {false, {{R"({"session_id":"sess-no-perch"})", false, true}}},
    {false, {{R"({"session_id":"sess-verbatim"})", false, true}}},
    {false,
     {{R"({"session_id":"sess-twice"})", false, true},
      {R"({"session_id":"sess-twice"})", false, false}}},
    {true, {{R"({"session_id":"sess-already-primed"})", false, false}}},
    {false, {{R"({"session_id":"sess-parent","agent_id":"sub-1"})", false, false}}},
    {false, {{R"({"session_id":"sess-echo"})", true, false}}},
};

// Names dropped from the inherited environment, so the caller's own settings cannot reach the
// tool. child_environment sets four to the home, two to fixed values and ZORBEL_ECHO_COMMUNE on
// request; the other three stay unset.
constexpr std::array<std::string_view, 10> REPLACED = {
    "TAVRIN_HOME",         "CLAUDE_PLUGIN_ROOT",          "HOME",
    "USERPROFILE",         "TAVRIN_OVERRIDE_PKG_VERSION", "TAVRIN_TRAMPOLINE_GUARD",
    "ZORBEL_ECHO_COMMUNE", "ZORBEL_SESSION_ID",           "ZORBEL_HANDOFF_CHILD",
    "ZORBEL_SKIP_RESUME"};

// A failure unwinds to run_test_or_exit, which reports it and ends the program, so the
// test's home is removed first.
struct Failed {
    std::string what;
};

[[noreturn]] void fail(const std::string& what) {
    throw Failed{what};
}

// Reads errno, so it must follow the failed call directly; a call that returns its error number
// instead has it stored in errno first, as run_tool does for posix_spawn.
[[noreturn]] void die(const std::string& what) {
    fail(what + ": " + std::strerror(errno));
}

bool replaced(std::string_view entry) {
    // The whole name is compared: HOME=/root yields HOME and is dropped, HOMEPAGE=x is kept.
    // Without an equals sign find returns npos and the entry itself is the name.
    const std::string_view name = entry.substr(0, entry.find('='));
    for (std::string_view candidate : REPLACED) {
        if (name == candidate)
            return true;
    }
    return false;
}

std::vector<std::string> child_environment(const std::string& home, bool echo_commune) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!replaced(*entry))
            entries.emplace_back(*entry);
    }
    for (const char* name : {"TAVRIN_HOME", "CLAUDE_PLUGIN_ROOT", "HOME", "USERPROFILE"})
        entries.push_back(std::string(name) + "=" + home);
    entries.emplace_back("TAVRIN_OVERRIDE_PKG_VERSION=9.9.9");
    entries.emplace_back("TAVRIN_TRAMPOLINE_GUARD=1");
    if (echo_commune)
        entries.emplace_back("ZORBEL_ECHO_COMMUNE=1");
    return entries;
}

// Sole owner of one descriptor, with -1 for none. Copying is deleted because two owners would
// close the same number twice, and the second close could hit a descriptor opened in between.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        reset();
        fd_ = other.fd_;
        other.fd_ = -1;
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

struct Pipe {
    Fd read_end;
    Fd write_end;
    Pipe() {
        int ends[2];
        // Close-on-exec keeps the parent's ends out of the tool, while the copies dup2 makes at 0,
        // 1 and 2 do not carry the flag and stay open.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            die("pipe2");
        read_end = Fd(ends[0]);
        write_end = Fd(ends[1]);
    }
};

// Runs the tool once; its standard output.
std::string run_tool(const std::string& tool, const std::string& home, const Run& run) {
    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read_end.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.write_end.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write_end.get(), 2);

    // posix_spawn takes bare pointers, so env must be complete before they are collected and must
    // outlive the call.
    std::vector<std::string> env = child_environment(home, run.echo_commune);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = tool;
    std::string verb = "hook-check";
    char* argv[] = {program.data(), verb.data(), nullptr};

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        errno = spawned;
        die("posix_spawn " + tool);
    }
    // The tool has its own copies now. While the parent still held a write end, the reads below
    // would never reach end of file and the loop would not finish.
    in.read_end.reset();
    out.write_end.reset();
    err.write_end.reset();

    // The document is far smaller than a pipe's buffer: writing it whole cannot block.
    const std::string_view document = run.stdin_text;
    if (::write(in.write_end.get(), document.data(), document.size()) !=
        static_cast<ssize_t>(document.size()))
        die("write to the tool's standard input");
    in.write_end.reset();

    std::string output[2];
    // Both streams are drained together: read one after the other, a tool filling the second pipe
    // would block while the parent waited on the first.
    pollfd fds[2] = {{out.read_end.get(), POLLIN, 0}, {err.read_end.get(), POLLIN, 0}};
    int open_count = 2;
    char buffer[8192];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            die("poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                output[i].append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips negative descriptors, so the finished stream stays in the array
                // without waking it; the Fd still closes the descriptor on return.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    // Waited for only after both streams ended, since a tool blocked on a full pipe would never
    // exit.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            die("waitpid");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail("the tool failed; stderr: " + output[1]);
    }
    return output[0];
}

void run_test(const std::string& tool, const TestCase& test) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/.tmpXXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        die("mkdtemp");
    const std::string home = pattern;  // mkdtemp makes it private (mode 0700)
    // Removes the home on normal return and while a Failed unwinds. The error_code overload
    // reports failure without throwing a filesystem error, which out of a destructor would end the
    // program.
    struct Removal {
        const std::string& home;
        ~Removal() {
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
        }
    } removal{home};
    // The temporary stream is closed at the end of the statement, so the file is written before
    // the first run. Its version equals the TAVRIN_OVERRIDE_PKG_VERSION the tool is given.
    if (test.sentinel_first)
        std::ofstream(home + "/last-seen-version.json") << R"({"version":"9.9.9"})";
    for (const Run& run : test.runs) {
        const bool offered = run_tool(tool, home, run).find(PRIMER_TAG) != std::string::npos;
        if (offered != run.offers_primer) {
            fail(std::string("the tool ") + (offered ? "offered" : "did not offer") +
                 " the primer for " + run.stdin_text);
        }
    }
}

// Catching here also keeps Failed from leaving a thread's start function, which would terminate
// the program. By the time exit runs, run_test has unwound and its Removal has run.
void run_test_or_exit(const std::string& tool, const TestCase& test) {
    try {
        run_test(tool, test);
    } catch (const Failed& failed) {
        std::fprintf(stderr, "bench_spawn_floor: %s\n", failed.what.c_str());
        std::exit(1);
    }
}

struct TestThreadStart {
    const std::string* tool;
    const TestCase* test;
};

void* test_thread(void* argument) {
    const auto* start = static_cast<const TestThreadStart*>(argument);
    run_test_or_exit(*start->tool, *start->test);
    return nullptr;
}

void run_test_on_thread(const std::string& tool, const TestCase& test) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 2 * 1024 * 1024);
    // Lives on this stack frame and holds borrowed pointers; the join below keeps it valid for as
    // long as the thread uses it.
    TestThreadStart start{&tool, &test};
    pthread_t thread;
    const int created = pthread_create(&thread, &attributes, test_thread, &start);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        std::fprintf(stderr, "bench_spawn_floor: pthread_create: %s\n", std::strerror(created));
        std::exit(1);
    }
    pthread_join(thread, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    int next = 1;
    const bool thread_per_test = next < argc && std::string_view(argv[next]) == "--thread-per-test";
    if (thread_per_test)
        ++next;
    // An argument wins over the environment. Anything left after it, or no path from either, ends
    // in the usage message: with two paths next is 2 while argc is 3.
    const char* tool = next < argc ? argv[next++] : std::getenv("BUILD_EXE_zorbel");
    if (next != argc || tool == nullptr) {
        std::fprintf(stderr,
                     "usage: bench_spawn_floor [--thread-per-test] [ZORBEL] "
                     "(default: $BUILD_EXE_zorbel)\n");
        return 2;
    }
    const std::string tool_path = tool;
    for (const TestCase& test : SUITE) {
        if (thread_per_test)
            run_test_on_thread(tool_path, test);
        else
            run_test_or_exit(tool_path, test);
    }
    return 0;
}
