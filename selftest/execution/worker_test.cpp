#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "platform/thread.hpp"
#include "runner/channel.hpp"
#include "runner/worker.hpp"

namespace {

using namespace std::chrono_literals;

struct StackSizeRow {
    const char* text;
    std::optional<std::size_t> parsed;
};

TEST(StackSize, ParsesDecimalBytesWithOptionalPlus) {
    const StackSizeRow rows[] = {
        {"4194304", 4194304},
        {"+65536", 65536},
        {"0", 0},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1k", std::nullopt},
        {"0x10", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(runner::parse_stack_size(row.text), row.parsed) << row.text;
}

TEST(StackSize, ARequestTooSmallForTheRunnerIsRaisedToAWorkingMinimum) {
    const std::size_t minimum = runner::MIN_WORKER_STACK_SIZE;
    const struct {
        std::optional<std::string> value;
        std::size_t size;
    } rows[] = {
        {std::nullopt, 2 * 1024 * 1024},
        {"not a number", 2 * 1024 * 1024},
        {"0", minimum},
        {"1", minimum},
        {"16384", minimum},
        {std::to_string(minimum - 1), minimum},
        {std::to_string(minimum + 1), minimum + 1},
        {"8388608", 8388608},
    };
    for (const auto& row : rows)
        EXPECT_EQ(runner::stack_size_setting(row.value), row.size) << row.value.value_or("unset");
}

TEST(NativeThread, RunsItsBodyOnTheRequestedStack) {
    std::atomic<bool> ran{false};
    auto spawned = platform::NativeThread::spawn(8 * 1024 * 1024, [&ran] {
        // Far more than the smallest default stacks allow.
        volatile char big[4 * 1024 * 1024];
        std::memset(const_cast<char*>(big), 1, sizeof big);
        ran = big[sizeof big - 1] == 1;
    });
    ASSERT_TRUE(spawned.ok());
    spawned.value()->join();
    EXPECT_TRUE(ran.load());
}

TEST(NativeThread, ATinyStackSizeIsRaisedToTheMinimum) {
    std::atomic<bool> ran{false};
    auto spawned = platform::NativeThread::spawn(0, [&ran] { ran = true; });
    ASSERT_TRUE(spawned.ok());
    spawned.value()->join();
    EXPECT_TRUE(ran.load());
}

TEST(NativeThread, LogicalProcessorCountIsKnown) {
    EXPECT_GT(platform::logical_processor_count(), 0u);
}

TEST(Channel, DeliversInSendingOrder) {
    runner::Channel<int> channel;
    channel.send(1);
    channel.send(2);
    EXPECT_EQ(channel.receive(), 1);
    EXPECT_EQ(channel.receive_until(runner::Channel<int>::Clock::now() + 1s), 2);
}

TEST(Channel, PassedDeadlineReturnsAtOnce) {
    runner::Channel<int> channel;
    EXPECT_EQ(channel.receive_until(runner::Channel<int>::Clock::now() - 1s), std::nullopt);
}

TEST(Channel, WakesWhenAnotherThreadSends) {
    runner::Channel<int> channel;
    auto sender = platform::NativeThread::spawn(64 * 1024, [&channel] {
        std::this_thread::sleep_for(20ms);
        channel.send(7);
    });
    ASSERT_TRUE(sender.ok());
    EXPECT_EQ(channel.receive_until(runner::Channel<int>::Clock::now() + 60s), 7);
}

}  // namespace
