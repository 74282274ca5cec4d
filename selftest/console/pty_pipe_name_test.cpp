// Recognising the pseudo-terminal pipes of MSYS and Cygwin terminals by name.

#include <gtest/gtest.h>

#include "platform/stdio/terminal.hpp"

namespace {

TEST(PtyPipeName, RecognisesMsysAndCygwinPtyPipes) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"\\msys-1888ae32e00d56aa-pty0-to-master", true},
        {"\\msys-1888ae32e00d56aa-pty12-from-master", true},
        {"\\cygwin-e022582115c10879-pty3-to-master", true},
        {"\\cygwin-E022582115C10879-pty3-to-master-nat", true},
        {"msys-1888ae32e00d56aa-pty0-to-master", false},    // no leading backslash
        {"\\msys--pty0-to-master", false},                  // no installation key
        {"\\msys-1888ae32e00d56aa-ptyX-to-master", false},  // no pty number
        {"\\msys-1888ae32e00d56aa-pty0-to-slave", false},
        {"\\msys-zz-pty0-to-master", false},
        {"\\mingw-1888ae32e00d56aa-pty0-to-master", false},
        {"\\Device\\NamedPipe\\other", false},
        {"", false},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(platform::is_msys_pty_pipe_name(name), expected) << name;
    }
}

}  // namespace
