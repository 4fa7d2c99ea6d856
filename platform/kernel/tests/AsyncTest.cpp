/*
 * Checks that the completion routine of an overlapped read runs in an alertable wait of the thread
 * that issued it, and what it is given on success and on cancellation. A fake file holds the read
 * open until the test completes it from a second thread or cancels it. The routine records its
 * arguments in statics, which the test reads after each wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel/Apc.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/OverlappedIo.h"

namespace {

using platform::UniqueHandle;
using namespace platform::kernel;

// A file whose reads complete when the test says so, from another thread.
class LateFile : public OpenFile, public AsyncFile {
public:
    // Returning TRUE means only that the read has started; the buffer must stay valid until the
    // callback has run.
    BOOL startRead(void* buffer, DWORD size, IoDone done) override {
        std::lock_guard lock(m_mutex);
        m_buffer = static_cast<BYTE*>(buffer);
        m_size = size;
        m_done = std::move(done);
        return TRUE;
    }
    BOOL startWrite(const void*, DWORD, IoDone) override {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    void cancelIo() override { finish(ERROR_OPERATION_ABORTED, 0); }
    // Call only with a read pending, since it writes m_size bytes through the stored pointer.
    void complete(BYTE value) {
        std::lock_guard lock(m_mutex);
        std::fill_n(m_buffer, m_size, value);
        finishLocked(ERROR_SUCCESS, m_size);
    }

private:
    void finish(DWORD error, DWORD bytes) {
        std::lock_guard lock(m_mutex);
        finishLocked(error, bytes);
    }
    void finishLocked(DWORD error, DWORD bytes) {
        if (m_done) {
            // Clears the stored callback as it is taken, so a later cancel or completion does
            // nothing. It runs with m_mutex held and must not start another read on this file.
            std::exchange(m_done, nullptr)(error, bytes);
        }
    }

    std::mutex m_mutex;
    BYTE* m_buffer = nullptr;
    DWORD m_size = 0;
    IoDone m_done;
};

struct Completion {
    static inline DWORD error = 0xDEAD;
    static inline DWORD bytes = 0;
    static inline int calls = 0;
    static void routine(DWORD e, DWORD b, LPOVERLAPPED) {
        error = e;
        bytes = b;
        ++calls;
    }
};

TEST(OverlappedIo, RoutineRunsOnlyInAnAlertableWaitOfTheIssuingThread) {
    auto file = std::make_shared<LateFile>();
    UniqueHandle<> handle(makeHandle(file));
    BYTE buffer[8] = {};
    OVERLAPPED overlapped{};
    Completion::calls = 0;
    ASSERT_TRUE(ReadFileEx(handle.get(), buffer, sizeof buffer, &overlapped, &Completion::routine));
    EXPECT_EQ(overlapped.Internal, ERROR_IO_PENDING);
    std::thread device([&] { file->complete(0x5A); });
    // After the join the completion has been delivered, so a count of 0 shows it was queued.
    device.join();
    EXPECT_EQ(Completion::calls, 0);  // queued, not run
    EXPECT_EQ(waitAlertable({}, INFINITE), WAIT_IO_COMPLETION);
    EXPECT_EQ(Completion::calls, 1);
    EXPECT_EQ(Completion::error, ERROR_SUCCESS);
    EXPECT_EQ(Completion::bytes, 8u);
    EXPECT_EQ(buffer[7], 0x5A);
    // One completion queues one call; nothing is left for a second wait.
    EXPECT_EQ(waitAlertable({}, 0), WAIT_TIMEOUT);

    ASSERT_TRUE(ReadFileEx(handle.get(), buffer, sizeof buffer, &overlapped, &Completion::routine));
    ASSERT_TRUE(CancelIo(handle.get()));
    // No other thread is involved: CancelIo has already queued the completion, so a zero timeout
    // is enough.
    EXPECT_EQ(waitAlertable({}, 0), WAIT_IO_COMPLETION);
    EXPECT_EQ(Completion::error, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(overlapped.Internal, ERROR_OPERATION_ABORTED);

    EXPECT_FALSE(WriteFileEx(handle.get(), buffer, 1, &overlapped, &Completion::routine));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(ReadFileEx(nullptr, buffer, 1, &overlapped, &Completion::routine));
}

}  // namespace
