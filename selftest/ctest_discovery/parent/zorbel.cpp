// The parent project's own zorbel: it notes each run in a file and answers nothing, so the
// suite's tests that need a primer fail and the ones that need silence pass.
#include <fstream>

int main(int argc, char** argv) {
    std::ofstream runs(RUNS_LOG, std::ios::app);
    runs << (argc > 1 ? argv[1] : "(no command)") << '\n';
}
