// The seeded shuffle of the test list, with any seed and any list of names (duplicates and
// names that are not UTF-8 included).
//
// Input (FuzzedDataProvider): the seed, then the names.
//
// The shuffle is a permutation that carries each entry's id with it; it is the same every
// time for the same seed and names, and depends on nothing else about the entries.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fuzz/support/property.hpp"
#include "runner/selection/selection.hpp"
#include "runner/selection/shuffle.hpp"

namespace {

constexpr std::size_t MAX_NAMES = 512;

std::vector<runner::TestId> ids_of(const std::vector<runner::RunEntry>& entries) {
    std::vector<runner::TestId> ids;
    for (const runner::RunEntry& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto seed = provider.ConsumeIntegral<std::uint64_t>();
    std::deque<std::string> names;
    while (provider.remaining_bytes() > 0 && names.size() < MAX_NAMES)
        names.push_back(provider.ConsumeRandomLengthString());

    std::vector<runner::RunEntry> entries;
    for (const std::string& name : names) {
        runner::RunEntry entry;
        entry.id = entries.size();
        entry.descriptor.name = name;
        entries.push_back(entry);
    }
    std::vector<runner::RunEntry> shuffled = entries;
    runner::shuffle_tests(shuffled, seed);

    std::vector<runner::TestId> ids = ids_of(shuffled);
    std::sort(ids.begin(), ids.end());
    fuzz::expect(ids == ids_of(entries), "the shuffle is a permutation");
    for (const runner::RunEntry& entry : shuffled)
        fuzz::expect(entry.descriptor.name == names[entry.id], "each entry keeps its own name");

    std::vector<runner::RunEntry> again = entries;
    runner::shuffle_tests(again, seed);
    fuzz::expect(ids_of(again) == ids_of(shuffled), "the same seed gives the same order");

    // The same names with every other field different.
    std::vector<runner::RunEntry> other = entries;
    for (runner::RunEntry& entry : other) {
        entry.descriptor.ignore = true;
        entry.descriptor.kind = runner::TestKind::Doc;
        entry.descriptor.start_line = static_cast<unsigned>(entry.id) + 7;
        entry.as_benchmark = true;
    }
    runner::shuffle_tests(other, seed);
    fuzz::expect(ids_of(other) == ids_of(shuffled), "only the seed and the names decide");
    return 0;
}
