/*
 * Tests the parts a worker is built from: the stack size setting, the native thread and the
 * channel that carries values between threads. The size tests are plain tables. The thread tests
 * watch when and where a body runs and is destroyed, using a guard object captured by the body.
 * The channel tests check order, deadlines and waking. Waits that could hang on a defect are given
 * a 60s limit, far above the time they normally need.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/threads/thread.hpp"
#include "runner/engine/channel.hpp"
#include "runner/engine/worker.hpp"

namespace {

using namespace std::chrono_literals;

// An empty parsed value means that the text must be rejected.
struct StackSizeRow {
    const char* text;
    std::optional<std::size_t> parsed;
};

// The whole text has to be digits after an optional plus: a space, a suffix or a minus rejects it.
// The last row is larger than a 64-bit size can hold and must be rejected, not wrapped around. "0"
// is valid here; raising it is the job of stack_size_setting.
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

// An unset or unreadable value gives the default of 2 MiB, while a readable one below the minimum
// is raised to it. The rows one below and one above the minimum fix the boundary, and the latter
// shows that larger values are passed on unrounded.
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
    // Zero is the smallest possible request; the thread must still start and run its body.
    auto spawned = platform::NativeThread::spawn(0, [&ran] { ran = true; });
    ASSERT_TRUE(spawned.ok());
    spawned.value()->join();
    EXPECT_TRUE(ran.load());
}

// Sets its flag when destroyed, to see where and when a thread's body is let go.
struct DestroyedFlag {
    std::shared_ptr<std::atomic<bool>> flag;
    std::thread::id* destroyed_on;
    ~DestroyedFlag() {
        // A moved-from guard has a null flag and stays silent, so moving the body around does not
        // count as destroying it.
        if (flag) {
            *destroyed_on = std::this_thread::get_id();
            // Stored after the thread id, so whoever sees the flag set can also read the id.
            flag->store(true);
        }
    }
    DestroyedFlag(std::shared_ptr<std::atomic<bool>> f, std::thread::id* on)
        : flag(std::move(f)), destroyed_on(on) {}
    // Declaring a destructor suppresses the implicit move. Without this constructor a move would
    // copy, and destroying the source on the spawning thread would set the flag too early.
    DestroyedFlag(DestroyedFlag&& other) noexcept
        : flag(std::move(other.flag)), destroyed_on(other.destroyed_on) {}
    // A copy shares the flag, so the destruction of either object sets it.
    DestroyedFlag(const DestroyedFlag& other) = default;
};

TEST(NativeThread, TheBodyIsDestroyedOnItsThreadBeforeJoinReturns) {
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    std::thread::id destroyed_on;
    std::thread::id ran_on;
    auto spawned = platform::NativeThread::spawn(
        64 * 1024, [guard = DestroyedFlag(destroyed, &destroyed_on), &ran_on] {
            ran_on = std::this_thread::get_id();
        });
    ASSERT_TRUE(spawned.ok());
    // Joining also orders the writes of both plain thread ids before the reads below.
    spawned.value()->join();
    EXPECT_TRUE(destroyed->load());
    EXPECT_EQ(destroyed_on, ran_on);
}

TEST(NativeThread, ADetachedThreadRunsOnAfterItsHandleIsGone) {
    // The handle goes first here; the thread still runs its body and lets it go.
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    std::thread::id destroyed_on;
    std::atomic<bool> go{false};
    {
        auto spawned = platform::NativeThread::spawn(
            64 * 1024, [guard = DestroyedFlag(destroyed, &destroyed_on), &go] {
                // Holds the body until the handle is gone, so the thread is certain to outlive it.
                while (!go.load())
                    std::this_thread::sleep_for(1ms);
            });
        ASSERT_TRUE(spawned.ok());
        spawned.value()->detach();
    }
    go = true;
    // A detached thread cannot be joined, so its end is polled for; the deadline turns a lost
    // thread into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!destroyed->load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(destroyed->load());
    EXPECT_NE(destroyed_on, std::this_thread::get_id());
}

TEST(NativeThread, LogicalProcessorCountIsKnown) {
    EXPECT_GT(platform::logical_processor_count(), 0u);
}

TEST(Channel, DeliversInSendingOrder) {
    runner::Channel<int> channel;
    channel.send(1);
    channel.send(2);
    EXPECT_EQ(channel.receive(), 1);
    // The value is already queued, so it is returned without waiting for the deadline.
    EXPECT_EQ(channel.receive_until(runner::Channel<int>::Clock::now() + 1s), 2);
}

TEST(Channel, KeepsOrderWhileValuesKeepWaiting) {
    // The queue never runs empty here, so taken values must be cleared away behind the
    // waiting ones without reordering or losing any, with or without room reserved.
    for (std::size_t reserved : {0, 1, 3}) {
        runner::Channel<std::string> channel;
        if (reserved != 0)
            channel.reserve(reserved);
        int sent = 0;
        int taken = 0;
        for (int round = 0; round < 50; ++round) {
            // Each round sends one value more than it takes, so the backlog grows by one per
            // round: after 50 rounds 50 values still wait, and the last loop drains them.
            for (int i = 0; i < 1 + round % 3; ++i)
                channel.send("value " + std::to_string(sent++));
            for (int i = 0; i < round % 3; ++i)
                ASSERT_EQ(channel.receive(), "value " + std::to_string(taken++)) << reserved;
        }
        while (taken < sent)
            ASSERT_EQ(channel.receive(), "value " + std::to_string(taken++)) << reserved;
    }
}

TEST(Channel, PassedDeadlineReturnsAtOnce) {
    runner::Channel<int> channel;
    // An empty channel with a deadline in the past must give nothing instead of blocking.
    EXPECT_EQ(channel.receive_until(runner::Channel<int>::Clock::now() - 1s), std::nullopt);
}

TEST(Channel, WakesWhenAnotherThreadSends) {
    runner::Channel<int> channel;
    auto sender = platform::NativeThread::spawn(64 * 1024, [&channel] {
        // The delay lets the receiver start waiting first, so that the send has to wake it.
        std::this_thread::sleep_for(20ms);
        channel.send(7);
    });
    ASSERT_TRUE(sender.ok());
    EXPECT_EQ(channel.receive_until(runner::Channel<int>::Clock::now() + 60s), 7);
}

}  // namespace
