// The seeded shuffle of the test list, with any seed and any list of names (duplicates and
// names that are not UTF-8 included).
//
// Input (FuzzedDataProvider): the seed, then the names.
//
// The shuffle is a permutation that carries each entry's id with it; it is the same every
// time for the same seed and names, and depends on nothing else about the entries. Its
// order is the one a SipHash-1-3 written apart from the runner's (checked against the
// published SipHash-2-4 vectors at start) gives: the names' digest, then per place i the
// hash of the running state and the digest picks the entry swapped in from i onwards. The
// runner's keyed SipHash-1-3 agrees with that one for keys from the seed and each name.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fuzz/support/property.hpp"
#include "fuzz/support/siphash_reference.hpp"
#include "runner/selection/selection.hpp"
#include "runner/selection/shuffle.hpp"

namespace {

constexpr std::size_t MAX_NAMES = 512;

void append_u64_le(std::string& bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The order the shuffle must give, from the reference hash: the names laid out as count,
// then per name the tag 2, its bytes, 0xFF and a zero word; then a Fisher-Yates pass whose
// i-th pick hashes the running state (the seed at first) and the names' digest.
std::vector<runner::TestId> expected_order(const std::deque<std::string>& names,
                                           std::uint64_t seed) {
    std::string layout;
    append_u64_le(layout, names.size());
    for (const std::string& name : names) {
        append_u64_le(layout, 2);
        layout += name;
        layout += '\xFF';
        append_u64_le(layout, 0);
    }
    const std::uint64_t digest = fuzz::reference_siphash13(0, 0, layout);
    std::vector<runner::TestId> order;
    for (std::size_t i = 0; i < names.size(); ++i)
        order.push_back(i);
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::string pick;
        append_u64_le(pick, state);
        append_u64_le(pick, digest);
        state = fuzz::reference_siphash13(0, 0, pick);
        std::swap(order[i], order[i + state % (order.size() - i)]);
    }
    return order;
}

std::vector<runner::TestId> ids_of(const std::vector<runner::RunEntry>& entries) {
    std::vector<runner::TestId> ids;
    for (const runner::RunEntry& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::expect(fuzz::reference_siphash_matches_vectors(),
                 "the reference SipHash gives the published SipHash-2-4 vectors");
    return 0;
}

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

    fuzz::expect(ids_of(shuffled) == expected_order(names, seed),
                 "the order is the one the reference SipHash-1-3 gives");
    // Keys from the seed, so the seed corpus keeps its meaning.
    const std::uint64_t k0 = seed;
    const std::uint64_t k1 = (seed << 32 | seed >> 32) ^ names.size();
    for (const std::string& name : names)
        fuzz::expect(
            runner::siphash13_keyed(k0, k1, name) == fuzz::reference_siphash13(k0, k1, name),
            "keyed SipHash-1-3 agrees with the reference");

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
