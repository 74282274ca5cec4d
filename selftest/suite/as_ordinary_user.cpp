// Runs the program its arguments name as an ordinary user, so that file modes hold for it:
// as root it first becomes the user ordinary_user() names, with no supplementary groups.
// It then makes sure the modes do hold (a directory of mode 0500 in TMPDIR refuses a new
// entry) before it starts the program. When it cannot make that so, it exits with
// SKIP_STATUS and says why on standard error.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "selftest/suite/ordinary_user_posix.hpp"

namespace {

constexpr int SKIP_STATUS = 77;

[[noreturn]] void skip(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(SKIP_STATUS);
}

void become_ordinary_user() {
    if (::geteuid() != 0)
        return;
    const auto user = selftest::ordinary_user();
    if (!user)
        skip("no user to run as: there is no user \"nobody\"");
    if (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)
        skip(std::string("cannot become user \"nobody\": ") + std::strerror(errno));
}

void check_that_modes_hold() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr ? tmp : "/tmp") + "/modes-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr)
        skip("the temporary directory is not writable for this user: " + dir);
    ::chmod(dir.c_str(), 0500);
    const std::string inside = dir + "/entry";
    const bool refused = ::mkdir(inside.c_str(), 0700) != 0 && errno == EACCES;
    ::rmdir(inside.c_str());
    ::chmod(dir.c_str(), 0700);
    ::rmdir(dir.c_str());
    if (!refused)
        skip("file modes do not hold for this user: it can override them");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    become_ordinary_user();
    check_that_modes_hold();
    ::execv(argv[1], argv + 1);
    std::perror("execv");
    return 127;
}
