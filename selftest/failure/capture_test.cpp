/*
 * Checks that the capture slot and the thread name belong to one thread each, while a single
 * buffer may be filled from several threads at once.
 */
#include "capture/capture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "failure/thread_name.hpp"

namespace {

TEST(Capture, SlotIsPerThreadAndSetCaptureReturnsThePrevious) {
    auto first = std::make_shared<capture::CaptureBuffer>();
    auto second = std::make_shared<capture::CaptureBuffer>();
    // Each call hands back what the slot held before: nothing, then first, then second. The last
    // call empties the slot, so later tests on this thread start without a capture.
    EXPECT_EQ(capture::set_capture(first), nullptr);
    EXPECT_EQ(capture::current_capture(), first);
    // A new thread starts with an empty slot even though this one holds a buffer at that moment.
    std::thread other([] { EXPECT_EQ(capture::current_capture(), nullptr); });
    other.join();
    EXPECT_EQ(capture::set_capture(second), first);
    EXPECT_EQ(capture::set_capture(nullptr), second);
    EXPECT_EQ(capture::current_capture(), nullptr);
}

TEST(Capture, BufferKeepsEveryAppendInOrderAcrossThreads) {
    capture::CaptureBuffer buffer;
    std::thread a([&] {
        for (int i = 0; i < 1000; ++i)
            buffer.append("a");
    });
    std::thread b([&] {
        for (int i = 0; i < 1000; ++i)
            buffer.append("bb");
    });
    a.join();
    b.join();
    const std::string contents = buffer.contents();
    // 1000 appends of one byte and 1000 of two make 3000, so a lost append shows in the size.
    EXPECT_EQ(contents.size(), 3000u);
    EXPECT_EQ(std::count(contents.begin(), contents.end(), 'a'), 1000);
}

TEST(ThreadName, OwnNameElseMainElseUnnamed) {
    EXPECT_EQ(failure::current_thread_name(), "main");  // GoogleTest runs tests on the main thread
    std::thread unnamed([] { EXPECT_EQ(failure::current_thread_name(), "<unnamed>"); });
    unnamed.join();
    // The name is set on a thread of its own, which leaves the main thread's name alone for other
    // tests.
    std::thread named([] {
        failure::set_current_thread_name("second_invocation_does_not_re_prompt");
        EXPECT_EQ(failure::current_thread_name(), "second_invocation_does_not_re_prompt");
    });
    named.join();
}

}  // namespace
