#pragma once
// Starting a program as a child that leads a process group of its own, with exactly the
// three standard descriptors, every signal at its default and an empty signal mask, and
// (on Linux) ended by the system when the thread that started it ends, so that even a kill
// of this process that no clean-up sees takes the child with it (POSIX builds only).

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/errors/io_error.hpp"

namespace platform::detail {

// Everything the start needs, prepared beforehand: between the fork and the exec the child
// shares this process's memory and may not allocate.
struct StartPlan {
    // The paths to try in order: the program itself when its name has a slash, otherwise
    // the name in each directory of this process's PATH, as execvp searches it.
    std::vector<std::string> candidates;
    std::vector<char*> argv;  // null-terminated
    std::vector<char*> envp;  // null-terminated
    int input = -1;           // becomes the child's descriptor 0
    int output = -1;          // 1
    int errors = -1;          // 2
    // For tests: close the other descriptors as where the system refuses close_range.
    bool without_close_range = false;
};

// The candidates for `program` with the search path `path` (null: PATH is not set).
std::vector<std::string> search_candidates(const std::string& program, const char* path);

// Starts the child and gives its process id once it runs the program, or the error that
// kept it from running (the first of the candidates' errors that ends the search, as with
// execvp), the child then already reaped.
IoResult<pid_t> start_process(const StartPlan& plan);

}  // namespace platform::detail
