// The snapshot of the suite's environment (the published tools in a failure message, the
// child's environment block): every entry of the process's environment as name and value.
//
// Input: environment entries, each ended by a NUL (the last end may be missing).
//
// The snapshot holds, in order, one pair for each entry with a '=' after its first byte:
// the text before that '=' and the text after it, each decoded as a decoder written from
// the UTF-8 definition decodes it; entries without such a '=' are left out.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/support/property.hpp"
#include "fuzz/support/utf8_reference.hpp"
#include "platform/process/environment.hpp"

extern char** environ;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs expected_pairs(const std::vector<std::string>& entries) {
    Pairs pairs;
    for (const std::string& entry : entries) {
        const std::size_t equals = entry.find('=', 1);
        if (entry.size() < 2 || equals == std::string::npos)
            continue;
        pairs.emplace_back(fuzz::reference_lossy_utf8(entry.substr(0, equals)),
                           fuzz::reference_lossy_utf8(entry.substr(equals + 1)));
    }
    return pairs;
}

// Makes `entries` the process's environment while it lives.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(std::vector<std::string>& entries) : saved_(environ) {
        for (std::string& entry : entries)
            pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
        environ = pointers_.data();
    }
    ~ScopedEnvironment() { environ = saved_; }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    char** saved_;
    std::vector<char*> pointers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        entries.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    const Pairs expected = expected_pairs(entries);
    Pairs snapshot;
    {
        ScopedEnvironment scoped(entries);
        snapshot = platform::env_snapshot();
    }
    fuzz::expect(snapshot == expected,
                 "every entry with a '=' after its first byte, split there and decoded");
    return 0;
}
