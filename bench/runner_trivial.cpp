// N trivial passing tests through the runner.
//     bench_runner_trivial N [runner options...]
// The runner reads the whole command line itself, so N is also its name filter: every
// test is named t<i>_of_<N>, which the filter N keeps.

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/entry.hpp"
#include "runner/test_descriptor.hpp"

namespace {

runner::TestReturn passes() {
    return runner::TestReturn::success();
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 0;
    const char* text = argc >= 2 ? argv[1] : "";
    const char* end = text + std::strlen(text);
    if (std::from_chars(text, end, count).ptr != end || count == 0) {
        std::fprintf(stderr, "usage: bench_runner_trivial N [runner options...]\n");
        return 2;
    }

    // All names in one buffer, as a compiled-in table would hold them: the figures are
    // then the runner's own.
    const std::string suffix = std::string("_of_") + text;
    const std::size_t digits = std::strlen(text);
    const std::size_t stride = 1 + digits + suffix.size();
    std::string names(count * stride, '0');
    std::vector<runner::TestDescriptor> table(count);
    for (std::size_t i = 0; i < count; ++i) {
        char* name = names.data() + i * stride;
        name[0] = 't';
        const std::string index = std::to_string(i);
        index.copy(name + 1 + digits - index.size(), index.size());
        suffix.copy(name + 1 + digits, suffix.size());
        table[i].name = std::string_view(name, stride);
        table[i].source_path = "bench/runner_trivial.cpp";
        table[i].kind = runner::TestKind::Unit;
        table[i].run = passes;
    }
    return runner::run_test_main(table.data(), table.size());
}
