#pragma once
// SipHash with any number of compression and finalisation rounds, written from the
// published description (Aumasson and Bernstein, "SipHash: a fast short-input PRF", 2012)
// block by block over the whole message, as the oracle for the runner's streaming
// SipHash-1-3. The published SipHash-2-4 test vectors check the construction itself.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

inline std::uint64_t reference_rotl(std::uint64_t x, unsigned b) {
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void sip_round() {
        v0 += v1;
        v1 = reference_rotl(v1, 13);
        v1 ^= v0;
        v0 = reference_rotl(v0, 32);
        v2 += v3;
        v3 = reference_rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = reference_rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = reference_rotl(v1, 17);
        v1 ^= v2;
        v2 = reference_rotl(v2, 32);
    }
};

// The 64-bit SipHash-c-d of `message` under the key k0 (bytes 0 to 7, little-endian) and
// k1 (bytes 8 to 15).
inline std::uint64_t reference_siphash(unsigned c, unsigned d, std::uint64_t k0, std::uint64_t k1,
                                       std::string_view message) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    const std::size_t length = message.size();
    const std::size_t whole_words = length / 8;
    // w + 1 words: the whole ones, then the last with the length's low byte on top.
    for (std::size_t word = 0; word <= whole_words; ++word) {
        std::uint64_t m = 0;
        if (word < whole_words) {
            for (unsigned i = 0; i < 8; ++i)
                m |= std::uint64_t{static_cast<unsigned char>(message[word * 8 + i])} << (8 * i);
        } else {
            for (std::size_t i = 0; i < length % 8; ++i)
                m |= std::uint64_t{static_cast<unsigned char>(message[word * 8 + i])} << (8 * i);
            m |= std::uint64_t{length & 0xFF} << 56;
        }
        s.v3 ^= m;
        for (unsigned round = 0; round < c; ++round)
            s.sip_round();
        s.v0 ^= m;
    }
    s.v2 ^= 0xFF;
    for (unsigned round = 0; round < d; ++round)
        s.sip_round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

inline std::uint64_t reference_siphash13(std::uint64_t k0, std::uint64_t k1,
                                         std::string_view message) {
    return reference_siphash(1, 3, k0, k1, message);
}

// The published SipHash-2-4 vectors: key 00 01 ... 0f, message 00 01 ... (n - 1).
struct SipVector {
    std::size_t length;
    std::uint64_t hash;
};
inline constexpr SipVector SIPHASH24_VECTORS[] = {
    {0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL},  {2, 0x0d6c8009d9a94f5aULL},
    {3, 0x85676696d7fb7e2dULL}, {15, 0xa129ca6149be45e5ULL}, {63, 0x958a324ceb064572ULL},
};

// Whether the construction reproduces every published vector.
inline bool reference_siphash_matches_vectors() {
    constexpr std::uint64_t K0 = 0x0706050403020100ULL;
    constexpr std::uint64_t K1 = 0x0f0e0d0c0b0a0908ULL;
    char message[64];
    for (unsigned i = 0; i < sizeof message; ++i)
        message[i] = static_cast<char>(i);
    for (const SipVector& vector : SIPHASH24_VECTORS)
        if (reference_siphash(2, 4, K0, K1, std::string_view(message, vector.length)) !=
            vector.hash)
            return false;
    return true;
}

}  // namespace fuzz
