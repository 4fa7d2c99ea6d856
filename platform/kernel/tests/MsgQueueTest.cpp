/*
 * Exercises message queues whose messages are one pointer wide. The fixture makes a queue with a
 * read end and a write end, and short helpers write a number, read one without waiting, and count
 * what is queued. The tests cover order, signalling, limits, errors and a read that waits for
 * another thread.
 */
#include <gtest/gtest.h>

#include "platform/kernel/Kernel.h"

namespace {

// The first 0 is the flags and the second the maximum number of messages, where 0 means no limit.
// The message size is that of one pointer.
MSGQUEUEOPTIONS pointerQueueOptions(BOOL readAccess) {
    return MSGQUEUEOPTIONS{sizeof(MSGQUEUEOPTIONS), 0, 0, sizeof(void*), readAccess};
}

class MsgQueueTest : public testing::Test {
protected:
    // The read end must be created first, because the write end is opened from its handle. The
    // same options serve both, with only the access changed.
    MsgQueueTest() {
        auto options = pointerQueueOptions(TRUE);
        m_read.reset(CreateMsgQueue(nullptr, &options));
        options.bReadAccess = FALSE;
        m_write.reset(OpenMsgQueue(GetCurrentProcess(), m_read.get(), &options));
    }

    BOOL write(std::uintptr_t value, DWORD flags = 0) {
        return WriteMsgQueue(m_write.get(), &value, sizeof value, INFINITE, flags);
    }
    // The value read, or 0 when the read failed.
    std::uintptr_t read(DWORD* flags = nullptr) {
        std::uintptr_t value = 0;
        DWORD bytes = 0;
        DWORD ignored = 0;
        // A time-out of 0 makes an empty queue fail at once. As 0 also stands for failure, tests
        // write only numbers other than 0.
        if (!ReadMsgQueue(m_read.get(), &value, sizeof value, &bytes, 0, flags ? flags : &ignored)) {
            return 0;
        }
        EXPECT_EQ(bytes, sizeof value);
        return value;
    }
    DWORD waiting() {
        MSGQUEUEINFO info{};
        // The size must be filled in before the call, which refuses a structure of the wrong size.
        info.dwSize = sizeof info;
        EXPECT_TRUE(GetMsgQueueInfo(m_read.get(), &info));
        return info.dwCurrentMessages;
    }

    platform::UniqueHandle<> m_read;
    platform::UniqueHandle<> m_write;
};

TEST_F(MsgQueueTest, KeepsFifoOrderAndAlertsOvertakeOrdinaryMessages) {
    ASSERT_TRUE(write(1));
    ASSERT_TRUE(write(2));
    ASSERT_TRUE(write(3, MSGQUEUE_MSGALERT));
    ASSERT_TRUE(write(4, MSGQUEUE_MSGALERT));
    ASSERT_TRUE(write(5));
    DWORD flags = 0;
    // Written as 1, 2, alert 3, alert 4, 5 and read as 3, 4, 1, 2, 5: alerts go ahead of ordinary
    // messages but keep their order among themselves.
    EXPECT_EQ(read(&flags), 3u);
    EXPECT_EQ(flags, MSGQUEUE_MSGALERT);
    EXPECT_EQ(read(&flags), 4u);
    EXPECT_EQ(read(&flags), 1u);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(read(), 2u);
    EXPECT_EQ(read(), 5u);
}

TEST_F(MsgQueueTest, EmptyReadFailsWithTimeoutError) {
    SetLastError(0);
    EXPECT_EQ(read(), 0u);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(ERROR_TIMEOUT, 1460u);
}

TEST_F(MsgQueueTest, ReadHandleIsSignalledExactlyWhileNotEmpty) {
    EXPECT_EQ(WaitForSingleObject(m_read.get(), 0), WAIT_TIMEOUT);
    write(7);
    write(8);
    EXPECT_EQ(WaitForSingleObject(m_read.get(), 0), WAIT_OBJECT_0);
    // Waiting does not consume the message.
    EXPECT_EQ(WaitForSingleObject(m_read.get(), 0), WAIT_OBJECT_0);
    // Two messages are queued, so the handle stays signalled after this read and is cleared only
    // by the next.
    read();
    EXPECT_EQ(WaitForSingleObject(m_read.get(), 0), WAIT_OBJECT_0);
    read();
    EXPECT_EQ(WaitForSingleObject(m_read.get(), 0), WAIT_TIMEOUT);
}

TEST_F(MsgQueueTest, InfoCountsWaitingMessagesAndEnds) {
    for (std::uintptr_t i = 1; i <= 3; ++i) write(i);
    read();
    EXPECT_EQ(waiting(), 2u);
    MSGQUEUEINFO info{};
    info.dwSize = sizeof info;
    ASSERT_TRUE(GetMsgQueueInfo(m_read.get(), &info));
    EXPECT_EQ(info.dwMaxMessages, 0u);
    EXPECT_EQ(info.cbMaxMessage, sizeof(void*));
    EXPECT_EQ(info.wNumReaders, 1);
    EXPECT_EQ(info.wNumWriters, 1);
    // A size that does not match the structure makes the call fail.
    info.dwSize = 20;
    EXPECT_FALSE(GetMsgQueueInfo(m_read.get(), &info));
}

TEST_F(MsgQueueTest, HasNoLengthLimit) {
    for (std::uintptr_t i = 1; i <= 10000; ++i) ASSERT_TRUE(write(i));
    EXPECT_EQ(waiting(), 10000u);
}

TEST_F(MsgQueueTest, TestHookMakesWritesFailWithoutQueueing) {
    // Arms a failure for one write. The first write reports the given error and leaves nothing
    // behind, so the next read gives 2 and the queue is then empty.
    platform::kernel::failNextMsgQueueWrites(1, ERROR_OUTOFMEMORY);
    EXPECT_FALSE(write(1));
    EXPECT_EQ(GetLastError(), ERROR_OUTOFMEMORY);
    EXPECT_TRUE(write(2));
    EXPECT_EQ(read(), 2u);
    EXPECT_EQ(waiting(), 0u);
}

TEST_F(MsgQueueTest, EndsRefuseTheOtherDirectionAndOversizedMessages) {
    std::uintptr_t value = 1;
    EXPECT_FALSE(WriteMsgQueue(m_read.get(), &value, sizeof value, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    DWORD bytes = 0;
    DWORD flags = 0;
    EXPECT_FALSE(ReadMsgQueue(m_write.get(), &value, sizeof value, &bytes, 0, &flags));
    // Twice the size given when the queue was made; the write fails and is not cut to fit.
    char big[2 * sizeof(void*)] = {};
    EXPECT_FALSE(WriteMsgQueue(m_write.get(), big, sizeof big, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(MsgQueueTest, ReadWithTimeOutWaitsForAWriterOnAnotherThread) {
    HANDLE writer = m_write.get();
    struct Args {
        HANDLE queue;
    } args{writer};
    // The thread uses args on this stack, so the test must wait for the thread before it returns.
    // The read has no time limit and succeeds whether the write comes before or after it.
    platform::UniqueHandle<> thread(CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            std::uintptr_t value = 42;
            WriteMsgQueue(static_cast<Args*>(p)->queue, &value, sizeof value, INFINITE, 0);
            return 0;
        },
        &args, 0, nullptr));
    std::uintptr_t value = 0;
    DWORD bytes = 0;
    DWORD flags = 0;
    ASSERT_TRUE(ReadMsgQueue(m_read.get(), &value, sizeof value, &bytes, INFINITE, &flags));
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
}

TEST(MsgQueue, NamedQueuesAreRefused) {
    auto options = pointerQueueOptions(TRUE);
    EXPECT_EQ(CreateMsgQueue(L"name", &options), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

}  // namespace
