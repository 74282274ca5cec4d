/*
 * Tests a sink that appends to a caller's string up to a byte limit, counts what it drops, and
 * reports a full sink separately from a failed allocation. An optional callback does the
 * reserving, so tests can record or fail it.
 */
#include "platform/child/bounded_sink.hpp"

#include <gtest/gtest.h>

#include <new>

namespace {

TEST(BoundedSinkTest, KeepsUpToTheLimitAndCountsTheRest) {
    std::string bytes;
    platform::BoundedSink sink(bytes, 10);
    EXPECT_TRUE(sink.append("0123456", 7));
    EXPECT_TRUE(sink.append("789", 3));
    EXPECT_FALSE(sink.over_limit());
    EXPECT_FALSE(sink.append("abcd", 4));
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_TRUE(sink.over_limit());
    EXPECT_EQ(sink.dropped(), 4u);
    EXPECT_FALSE(sink.out_of_memory());
}

TEST(BoundedSinkTest, NeverAsksForMoreThanTheLimit) {
    std::string bytes;
    std::size_t largest = 0;
    platform::BoundedSink sink(bytes, 1000, [&largest](std::string& text, std::size_t size) {
        largest = std::max(largest, size);
        text.reserve(size);
    });
    // Offers 200 * 10 = 2000 bytes, so half are stored and half dropped; the later appends return
    // false, hence the discarded result.
    for (int i = 0; i < 200; ++i)
        (void)sink.append("0123456789", 10);
    EXPECT_EQ(bytes.size(), 1000u);
    EXPECT_EQ(largest, 1000u);
    EXPECT_EQ(sink.dropped(), 1000u);
}

TEST(BoundedSinkTest, AnAllocationFailureStopsTheCollectionInsteadOfEscaping) {
    std::string bytes;
    platform::BoundedSink sink(bytes, 1u << 20, [](std::string& text, std::size_t size) {
        // The first 40 bytes fit under this bound; the second append needs 80 and throws.
        if (size > 64)
            throw std::bad_alloc();
        text.reserve(size);
    });
    EXPECT_TRUE(sink.append("0123456789012345678901234567890123456789", 40));
    EXPECT_FALSE(sink.append("0123456789012345678901234567890123456789", 40));
    EXPECT_TRUE(sink.out_of_memory());
    EXPECT_FALSE(sink.over_limit());
    EXPECT_EQ(bytes.size(), 40u);  // what was stored stays
    // The failure is sticky: 41 bytes would pass the callback's bound, yet the append is refused.
    EXPECT_FALSE(sink.append("x", 1));
}

}  // namespace
