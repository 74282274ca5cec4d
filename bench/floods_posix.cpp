// Runs the suite's first test against the stand-in's floods, the shapes of output that are
// hardest on reading it (standin/flood.hpp), and prints per shape and report format the
// wall time, the peak resident memory of the suite (and of the tool, whichever is larger),
// the output the tool printed, and the size of the report:
//     "<shape> <format> <seconds> s <peak MiB> MiB peak <printed MiB> MiB printed <bytes> B report"
// With no shapes named, every shape in every format (pretty, json, junit); a shape may name
// its format as SHAPE:FORMAT. ZORBEL_STANDIN_FLOOD_BYTES, when set, is passed on.
//     bench_floods SUITE STANDIN [SHAPE[:FORMAT]...]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The shapes and the streams each fills.
struct Shape {
    const char* name;
    int streams;
};
constexpr Shape SHAPES[] = {
    {"flood-object-array", 1}, {"flood-array-array", 1}, {"flood-empty-object-lines", 1},
    {"flood-member-lines", 1}, {"flood-ff-bytes", 2},    {"flood-01-bytes", 2},
};
constexpr const char* FORMATS[] = {"pretty", "json", "junit"};
constexpr double DEFAULT_FLOOD_MIB = 60;

struct Measured {
    double seconds = 0;
    long peak_kib = 0;
    long long report_bytes = 0;
};

bool run_suite(const char* suite, const std::string& format, Measured& measured) {
    char report_path[] = "/tmp/bench_floods_report_XXXXXX";
    const int report = ::mkstemp(report_path);
    if (report < 0) {
        std::perror("bench_floods: mkstemp");
        return false;
    }
    std::vector<std::string> args = {suite, "--exact",
                                     "first_install_emits_primer_and_writes_sentinel"};
    if (format != "pretty")
        args.insert(args.end(), {"-X", "experimental", "--format", format});
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, suite, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    bool ok = spawned == 0;
    if (!ok)
        std::fprintf(stderr, "bench_floods: %s: %s\n", suite, std::strerror(spawned));
    int status = 0;
    rusage usage{};
    while (ok && ::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("bench_floods: wait4");
            ok = false;
        }
    }
    measured.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The suite fails the test (status 101); anything else is a fault of the run.
    if (ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 101)) {
        std::fprintf(stderr, "bench_floods: the suite ended with wait status %d\n", status);
        ok = false;
    }
    struct stat report_stat {};
    if (ok && ::fstat(report, &report_stat) == 0)
        measured.report_bytes = report_stat.st_size;
    // For a waited child, the larger of its own peak and that of the children it waited for.
    measured.peak_kib = usage.ru_maxrss;
    ::close(report);
    ::unlink(report_path);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_floods SUITE STANDIN [SHAPE[:FORMAT]...]\n");
        return 2;
    }
    const char* suite = argv[1];
    ::setenv("BUILD_EXE_zorbel", argv[2], 1);
    ::setenv("ALLOW_UNSTABLE_OPTIONS", "1", 1);
    for (const char* name : {"TEST_THREADS", "TEST_NOCAPTURE", "TEST_SHUFFLE", "TEST_SHUFFLE_SEED",
                             "BUILD_TARGET_RUNNER", "PRIMER_TOOL_TIMEOUT"})
        ::unsetenv(name);
    const char* flood_bytes = std::getenv("ZORBEL_STANDIN_FLOOD_BYTES");
    const double flood_mib =
        flood_bytes != nullptr ? std::atof(flood_bytes) / (1024 * 1024) : DEFAULT_FLOOD_MIB;

    std::vector<std::pair<std::string, std::string>> runs;
    for (int i = 3; i < argc; ++i) {
        const std::string named = argv[i];
        const auto colon = named.find(':');
        if (colon != std::string::npos) {
            runs.emplace_back(named.substr(0, colon), named.substr(colon + 1));
        } else {
            for (const char* format : FORMATS)
                runs.emplace_back(named, format);
        }
    }
    if (runs.empty())
        for (const Shape& shape : SHAPES)
            for (const char* format : FORMATS)
                runs.emplace_back(shape.name, format);

    bool all_ok = true;
    for (const auto& [shape, format] : runs) {
        int streams = 0;
        for (const Shape& known : SHAPES)
            if (shape == known.name)
                streams = known.streams;
        if (streams == 0) {
            std::fprintf(stderr, "bench_floods: no shape `%s`\n", shape.c_str());
            return 2;
        }
        ::setenv("ZORBEL_STANDIN_FAULT", shape.c_str(), 1);
        Measured measured;
        const bool ok = run_suite(suite, format, measured);
        all_ok = all_ok && ok;
        std::printf("%-26s %-6s %8.2f s %8.1f MiB peak %6.0f MiB printed %10lld B report%s\n",
                    shape.c_str(), format.c_str(), measured.seconds,
                    static_cast<double>(measured.peak_kib) / 1024, flood_mib * streams,
                    measured.report_bytes, ok ? "" : "  (failed)");
        std::fflush(stdout);
    }
    return all_ok ? 0 : 1;
}
