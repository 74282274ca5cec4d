// The least a runner of N trivial tests must do: create and join N threads, two at a
// time, each doing nothing.
//     bench_thread_floor N

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    std::size_t count = 0;
    const char* text = argc == 2 ? argv[1] : "";
    const char* end = text + std::strlen(text);
    if (std::from_chars(text, end, count).ptr != end || count == 0) {
        std::fprintf(stderr, "usage: bench_thread_floor N\n");
        return 2;
    }
    // Two at a time: whenever the older one is joined, the next one starts.
    std::thread older([] {});
    for (std::size_t started = 1; started < count; ++started) {
        std::thread newer([] {});
        older.join();
        older = std::move(newer);
    }
    older.join();
    return 0;
}
