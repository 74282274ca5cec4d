/*
 * Puts a test list into an order that the seed and the names alone decide. hash_names first
 * digests the names in their incoming order. shuffle_tests then hashes its running state together
 * with that digest once per position, and each result both picks a swap partner and becomes the
 * next state. The same seed with the same names in the same order therefore gives the same
 * permutation, while renaming, adding or reordering an entry gives another. clock_seed serves runs
 * that ask for a shuffle without naming a seed.
 */
#include "runner/selection/shuffle.hpp"

#include <chrono>
#include <vector>

#include "failure/checks.hpp"
#include "runner/selection/selection.hpp"

namespace runner {

namespace {

// Needs b between 1 and 63: with 0 the right shift would be by 64, which is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

class SipHasher13 {
  public:
    SipHasher13(std::uint64_t k0, std::uint64_t k1)
        : v0_(k0 ^ 0x736f6d6570736575ULL),
          v1_(k1 ^ 0x646f72616e646f6dULL),
          v2_(k0 ^ 0x6c7967656e657261ULL),
          v3_(k1 ^ 0x7465646279746573ULL) {}

    // Bytes collect in tail_, lowest byte first, until eight make a block. How the input is split
    // between calls does not matter: "ab" then "c" gives the same digest as "abc".
    void write(std::string_view bytes) {
        for (char c : bytes) {
            tail_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * tail_size_);
            ++length_;
            if (++tail_size_ == 8) {
                compress(tail_);
                tail_ = 0;
                tail_size_ = 0;
            }
        }
    }

    void write_u64_le(std::uint64_t value) {
        char bytes[8];
        // Taking bytes by shifting keeps the digest the same on hosts of either byte order.
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        write(std::string_view(bytes, sizeof bytes));
    }

    // Changes the state, so it is called once, after the last write.
    std::uint64_t finish() {
        // At most seven bytes are pending, so the top byte is free for the length modulo 256.
        // After 10 bytes, the block holds the last two at the bottom and 10 at the top.
        compress(tail_ | (static_cast<std::uint64_t>(length_ & 0xFF) << 56));
        v2_ ^= 0xFF;
        for (int i = 0; i < 3; ++i)
            round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

  private:
    void round() {
        v0_ += v1_;
        v1_ = rotl(v1_, 13);
        v1_ ^= v0_;
        v0_ = rotl(v0_, 32);
        v2_ += v3_;
        v3_ = rotl(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = rotl(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = rotl(v1_, 17);
        v1_ ^= v2_;
        v2_ = rotl(v2_, 32);
    }

    // One compression round per block: the "1" of SipHash-1-3.
    void compress(std::uint64_t block) {
        v3_ ^= block;
        round();
        v0_ ^= block;
    }

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;
    unsigned tail_size_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace

std::uint64_t siphash13_keyed(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    SipHasher13 hasher(k0, k1);
    hasher.write(bytes);
    return hasher.finish();
}

std::uint64_t siphash13(std::string_view bytes) {
    return siphash13_keyed(0, 0, bytes);
}

namespace {

// The name list laid out as the shuffle's reproducibility demands: count, then per name a
// tag, its bytes, a terminator and a zero word.
template <typename Items, typename NameOf>
std::uint64_t hash_names(const Items& items, NameOf name_of) {
    SipHasher13 hasher(0, 0);
    hasher.write_u64_le(items.size());
    for (const auto& item : items) {
        // The tag, terminator and zero word all enter the digest, so changing any of them reorders
        // the tests for existing seeds.
        hasher.write_u64_le(2);
        hasher.write(name_of(item));
        hasher.write("\xFF");
        hasher.write_u64_le(0);
    }
    return hasher.finish();
}

}  // namespace

std::uint64_t names_hash(std::span<const std::string_view> names) {
    return hash_names(names, [](std::string_view name) { return name; });
}

void shuffle_tests(std::vector<RunEntry>& tests, std::uint64_t seed) {
    // Taken before the first swap, because the digest depends on the order of the names.
    const std::uint64_t hash =
        hash_names(tests, [](const RunEntry& entry) { return entry.descriptor.name; });
    std::uint64_t state = seed;
    const std::size_t n = tests.size();
    for (std::size_t i = 0; i < n; ++i) {
        SipHasher13 hasher(0, 0);
        hasher.write_u64_le(state);
        hasher.write_u64_le(hash);
        state = hasher.finish();
        // j falls between i and n - 1, and n - i is at least 1, so the modulo is defined. With n =
        // 5, i = 2 and state = 10, 10 % 3 = 1 and j = 3.
        const std::size_t j = i + static_cast<std::size_t>(state % (n - i));
        if (j != i)
            std::swap(tests[i], tests[j]);
    }
}

std::uint64_t clock_seed() {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // A negative count would turn into a huge seed in the cast below.
    if (since_epoch.count() < 0) {
        FAIL("Failed to get system time: the clock reads earlier than 1970-01-01 00:00:00 UTC");
    }
    return static_cast<std::uint64_t>(since_epoch.count());
}

}  // namespace runner
