// Starts the program its arguments name the way some parents do (CI agents, daemons, a
// shell's background jobs): with SIGCHLD, SIGINT, SIGQUIT, SIGHUP, SIGTERM and SIGPIPE
// ignored, which the program inherits.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    for (int signal : {SIGCHLD, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE})
        ::signal(signal, SIG_IGN);
    ::execv(argv[1], argv + 1);
    std::perror("execv");
    return 127;
}
