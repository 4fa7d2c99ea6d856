/*
 * Checks the queue's contract: messages go in as unique_ptr, come out in order of arrival unless
 * an alert overtakes them, and are deleted exactly once. Counted payloads reveal leaks and double
 * deletes, and a debug capture shows what the queue prints. The last test runs a real producer
 * thread against a loop that waits on the read handle and drains the queue.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "meter/core/MessageQueue.h"
#include "platform/kernel/Kernel.h"

namespace {

// Counts its destructions, so that ownership faults (leaks, double deletes) show.
struct Counted {
    // The counter belongs to the test and must outlive the message; null turns the counting off.
    explicit Counted(int value, int* destroyed = nullptr) : value(value), destroyed(destroyed) {}
    virtual ~Counted() {
        if (destroyed) ++*destroyed;
    }
    int value;
    int* destroyed;
};

TEST(MessageQueue, AlertMessageIsReadBeforeOrdinaryOnesQueuedEarlier) {
    MessageQueue<Counted> queue;
    queue.putMessage(std::make_unique<Counted>(1));
    queue.putMessage(std::make_unique<Counted>(2));
    auto alert = std::make_unique<Counted>(3);
    queue.putAlertMessage(alert);
    // The caller's pointer is emptied: ownership has moved to the queue.
    EXPECT_EQ(alert, nullptr);
    EXPECT_EQ(queue.getMessage()->value, 3);
    EXPECT_EQ(queue.getMessage()->value, 1);
    EXPECT_EQ(queue.getMessage()->value, 2);
}

TEST(MessageQueue, EmptyReadIsSilentAndReturnsNull) {
    platform::kernel::DebugCapture capture;
    MessageQueue<std::string> queue;
    EXPECT_EQ(queue.getMessage(), nullptr);
    EXPECT_EQ(capture.text(), L"");
}

TEST(MessageQueue, SizeCountsWaitingMessages) {
    MessageQueue<std::string> queue;
    for (const char* text : {"a", "b", "c"}) {
        queue.putMessage(std::make_unique<std::string>(text));
    }
    EXPECT_EQ(*queue.getMessage(), "a");
    EXPECT_EQ(queue.size(), 2u);
    queue.getMessage();
    queue.getMessage();
    EXPECT_EQ(queue.size(), 0u);
}

TEST(MessageQueue, ReadHandleIsSignalledWhileMessagesWait) {
    MessageQueue<std::string> queue;
    // A zero timeout polls the state of the handle without blocking.
    EXPECT_EQ(WaitForSingleObject(queue.readHandle(), 0), WAIT_TIMEOUT);
    queue.putMessage(std::make_unique<std::string>("x"));
    EXPECT_EQ(WaitForSingleObject(queue.readHandle(), 0), WAIT_OBJECT_0);
    queue.getMessage();
    // With the only message gone the signal must end, or a waiting reader would spin on an empty
    // queue.
    EXPECT_EQ(WaitForSingleObject(queue.readHandle(), 0), WAIT_TIMEOUT);
}

TEST(MessageQueue, DestructorDeletesEveryMessageOnceIncludingThoseBehindANull) {
    int destroyed = 0;
    // Taken before the queue opens its handles, so one left open shows after the scope.
    std::size_t handlesBefore = platform::kernel::openHandleCount();
    {
        MessageQueue<Counted> queue;
        queue.putMessage(std::make_unique<Counted>(1, &destroyed));
        // A destructor that read until the first null would stop here and leak messages 2 and 3.
        queue.putMessage(std::unique_ptr<Counted>());
        queue.putMessage(std::make_unique<Counted>(2, &destroyed));
        queue.putMessage(std::make_unique<Counted>(3, &destroyed));
        auto taken = queue.getMessage();
        EXPECT_EQ(taken->value, 1);
    }
    // Message 1 died with `taken`, the other two with the queue.
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(platform::kernel::openHandleCount(), handlesBefore);
}

TEST(MessageQueue, FailedWritePrintsItsLineAndDeletesTheMessage) {
    platform::kernel::DebugCapture capture;
    int destroyed = 0;
    MessageQueue<Counted> queue;
    auto message = std::make_unique<Counted>(1, &destroyed);
    // Makes just the next write fail; ERROR_OUTOFMEMORY is 14, the number in the expected line.
    platform::kernel::failNextMsgQueueWrites(1, ERROR_OUTOFMEMORY);
    queue.putMessage(message);
    EXPECT_EQ(message, nullptr);
    // The caller does not get the message back after a failure, so the queue has to delete it.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(capture.text(), L"MessageQueue Write Error: 14\r\n");
    EXPECT_EQ(queue.size(), 0u);
}

TEST(MessageQueue, CarriesMessagesBetweenThreadsInOrder) {
    MessageQueue<int> queue;
    struct Context {
        MessageQueue<int>* queue;
    } context{&queue};
    platform::UniqueHandle<> producer(CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* q = static_cast<Context*>(p)->queue;
            for (int i = 0; i < 1000; ++i) q->putMessage(std::make_unique<int>(i));
            return 0;
        },
        &context, 0, nullptr));
    for (int expected = 0; expected < 1000;) {
        ASSERT_EQ(WaitForSingleObject(queue.readHandle(), INFINITE), WAIT_OBJECT_0);
        // One signal can stand for several messages, so the loop drains until null before it waits
        // again. `expected` advances only here, which checks order and completeness together.
        while (auto message = queue.getMessage()) {
            ASSERT_EQ(*message, expected++);
        }
    }
    // The thread uses `context` and `queue` from this frame, so it must end before they are
    // destroyed.
    WaitForSingleObject(producer.get(), INFINITE);
}

}  // namespace
