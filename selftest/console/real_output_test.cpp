// The real standard output, seen from outside: redirected to a pipe, and in a terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/filesystem.hpp"
#include "selftest/console/system_descriptions.hpp"
#include "selftest/console/temp_dir.hpp"
#include "selftest/support/programs.hpp"

namespace console_test {
namespace {

using platform::EnvEdit;

const std::string PLAIN_WORDS = "w1w2w3w6w9\n";

std::string probe_output(std::vector<EnvEdit> env) {
    // Nothing from the machine running the tests may choose a description.
    for (const char* name : {"TERM", "TERMINFO", "TERMINFO_DIRS", "MSYSCON"}) {
        bool set_by_test = false;
        for (const EnvEdit& edit : env)
            set_by_test = set_by_test || edit.name == name;
        if (!set_by_test)
            env.push_back({name, std::nullopt});
    }
    platform::ChildOutput output =
        selftest::run_program(selftest::built_program("console_color_probe"), {}, env);
    EXPECT_TRUE(output.status.success()) << output.stderr_bytes;
    return output.stdout_bytes;
}

TEST(RealOutput, RedirectedOutputCarriesTheDescriptionsSequences) {
    const std::optional<std::string> dir = system_terminfo_dir();
    if (!dir)
        GTEST_SKIP() << "no system terminal descriptions";
    EXPECT_EQ(probe_output({{"TERM", "xterm"}, {"TERMINFO_DIRS", *dir}}),
              "terminal: no\n"
              "\x1b[31mw1\x1b(B\x1b[m\x1b[32mw2\x1b(B\x1b[m\x1b[33mw3\x1b(B\x1b[m"
              "\x1b[36mw6\x1b(B\x1b[m\x1b[31mw9\x1b(B\x1b[m\n");
}

// On Windows this is the console kind with output redirected: colour has no effect and
// writes no bytes.
TEST(RealOutput, WithoutADescriptionNoColourBytesAreWritten) {
    EXPECT_EQ(probe_output({}), "terminal: no\n" + PLAIN_WORDS);
    EXPECT_EQ(probe_output({{"TERM", "no-such-terminal"}, {"TERMINFO_DIRS", "/nonexistent"}}),
              "terminal: no\n" + PLAIN_WORDS);
    EXPECT_EQ(probe_output({{"TERM", "no-such-terminal"},
                            {"TERMINFO_DIRS", "/nonexistent"},
                            {"MSYSCON", "cmd.exe"}}),
              "terminal: no\n" + PLAIN_WORDS);
}

TEST(RealOutput, MinttyGetsTheBuiltInDescription) {
    EXPECT_EQ(
        probe_output({{"TERM", "no-such-terminal"},
                      {"TERMINFO_DIRS", "/nonexistent"},
                      {"MSYSCON", "mintty.exe"}}),
        "terminal: no\n"
        "\x1b[31mw1\x1b[0m\x1b[32mw2\x1b[0m\x1b[33mw3\x1b[0m\x1b[36mw6\x1b[0m\x1b[31mw9\x1b[0m\n");
}

// A tmux server on a private socket, killed when the test ends however it ends.
class TmuxServer {
  public:
    TmuxServer(std::string tmux, std::string socket)
        : tmux_(std::move(tmux)), socket_(std::move(socket)) {}
    ~TmuxServer() { (void)run({"kill-server"}); }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    platform::ChildOutput run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"-S", socket_, "-f", "/dev/null"});
        return selftest::run_program(tmux_, args, {{"TMUX", std::nullopt}});
    }

  private:
    std::string tmux_;
    std::string socket_;
};

TEST(RealOutput, ColoursShowInARealTerminal) {
    const std::string tmux = "/usr/bin/tmux";
    if (platform::path_separator() != '/' || !platform::is_regular_file(tmux)) {
        GTEST_SKIP() << "needs tmux (Linux only)";
    }
    const std::optional<std::string> dir = system_terminfo_dir();
    if (!dir)
        GTEST_SKIP() << "no system terminal descriptions";
    TempDir temp;
    ASSERT_FALSE(temp.path().empty());
    TmuxServer server(tmux, platform::join_path(temp.path(), "tmux.sock"));
    const std::string command = "env TERM=xterm-256color TERMINFO_DIRS='" + *dir + "' '" +
                                selftest::built_program("console_color_probe") +
                                "'; echo __done__; sleep 60";
    ASSERT_TRUE(
        server.run({"new-session", "-d", "-x", "120", "-y", "20", command}).status.success());

    std::string screen;
    for (int attempt = 0; attempt < 100 && screen.find("__done__") == std::string::npos;
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        screen = server.run({"capture-pane", "-p", "-e"}).stdout_bytes;
    }
    ASSERT_NE(screen.find("__done__"), std::string::npos) << screen;
    // tmux shows the screen's cells, not the bytes: each word in its colour, bright red as
    // 91 because xterm-256color has sixteen colours and more.
    EXPECT_EQ(screen.substr(0, screen.find("__done__")),
              "terminal: yes\n\x1b[31mw1\x1b[32mw2\x1b[33mw3\x1b[36mw6\x1b[91mw9\n\x1b[39m");
}

}  // namespace
}  // namespace console_test
