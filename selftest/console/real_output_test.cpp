// The real standard output, seen from outside: redirected to a pipe, and in a terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "platform/files/filesystem.hpp"
#include "platform/os.hpp"
#include "selftest/console/system_descriptions.hpp"
#include "selftest/support/programs.hpp"
#include "selftest/support/scratch_dir.hpp"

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

// What a shell command shows in a fresh tmux terminal, as cells with their colours, up to
// the end of the command. Skips the test on Windows and where there is no xterm description.
class RealTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        // A missing tmux on Linux is a missing install step: the test fails, it is not skipped.
        if (platform::is_windows()) {
            GTEST_SKIP() << "tmux runs on the Linux host only";
        }
        dir_ = system_terminfo_dir();
        if (!dir_)
            GTEST_SKIP() << "no system terminal descriptions";
    }

    // The command runs with TERM=xterm-256color and the system's descriptions.
    std::string screen_of(const std::string& command, int rows = 20) {
        selftest::ScratchDir temp;
        EXPECT_FALSE(temp.path().empty());
        TmuxServer server(TMUX, platform::join_path(temp.path(), "tmux.sock"));
        const std::string shell = "export TERM=xterm-256color TERMINFO_DIRS='" + *dir_ + "'; " +
                                  command + "; echo __done__; sleep 60";
        EXPECT_TRUE(
            server.run({"new-session", "-d", "-x", "120", "-y", std::to_string(rows), shell})
                .status.success());
        std::string screen;
        for (int attempt = 0; attempt < 100 && screen.find("__done__") == std::string::npos;
             ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            screen = server.run({"capture-pane", "-p", "-e"}).stdout_bytes;
        }
        EXPECT_NE(screen.find("__done__"), std::string::npos) << screen;
        return screen.substr(0, screen.find("__done__"));
    }

  private:
    static constexpr const char* TMUX = "/usr/bin/tmux";
    std::optional<std::string> dir_;
};

TEST_F(RealTerminal, ColoursShow) {
    // tmux shows the screen's cells, not the bytes: each word in its colour, bright red as
    // 91 because xterm-256color has sixteen colours and more.
    EXPECT_EQ(screen_of("'" + selftest::built_program("console_color_probe") + "'"),
              "terminal: yes\n\x1b[31mw1\x1b[32mw2\x1b[33mw3\x1b[36mw6\x1b[91mw9\n\x1b[39m");
}

// NO_COLOR set and not empty turns automatic colour off; an explicit request still colours.
TEST_F(RealTerminal, NoColorTurnsAutomaticColourOff) {
    const std::string suite = "'" + selftest::built_program("runner_fixture_suite") +
                              "' -q --test-threads 1 --exact outcome::passes";
    const std::string command = "echo auto; " + suite + "; echo no-color; NO_COLOR=1 " + suite +
                                "; echo no-color-empty; NO_COLOR= " + suite +
                                "; echo no-color-always; NO_COLOR=1 " + suite + " --color always";
    std::string screen = screen_of(command, 60);
    screen = std::regex_replace(screen, std::regex(R"(\d+ filtered out; finished in [0-9.]+s)"),
                                "<n> filtered out; finished in <t>");
    // The screen's cells: the colour of the mark ends where the next text starts.
    const std::string tally =
        ". 1 passed; 0 failed; 0 ignored; 0 measured; <n> filtered out; "
        "finished in <t>\n\n";
    const std::string coloured =
        "\nrunning 1 test\n\x1b[32m.\n\x1b[39mtest result: \x1b[32mok\x1b[39m" + tally;
    const std::string plain = "\nrunning 1 test\n.\ntest result: ok" + tally;
    EXPECT_EQ(screen, "auto\n" + coloured + "no-color\n" + plain + "no-color-empty\n" + coloured +
                          "no-color-always\n" + coloured);
}

}  // namespace
}  // namespace console_test
