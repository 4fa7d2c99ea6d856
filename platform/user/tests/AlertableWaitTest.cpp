#include <gtest/gtest.h>

#include <thread>

#include "platform/kernel/Apc.h"
#include "platform/kernel/Kernel.h"
#include "platform/user/Messages.h"

namespace {

TEST(AlertableWait, CompletionRoutinesRunInAlertableWaitsOnly) {
    auto apcs = platform::kernel::ApcQueue::current();
    int ran = 0;
    std::thread other([&] { apcs->queue([&] { ++ran; }); });
    other.join();
    // A wait that is not alertable leaves the call queued.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0), WAIT_TIMEOUT);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_ALERTABLE),
              WAIT_IO_COMPLETION);
    EXPECT_EQ(ran, 1);
    // Messages keep their index after the handles.
    platform::UniqueHandle<> event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE handles[] = {event.get()};
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0));
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, handles, INFINITE, QS_ALLINPUT, MWMO_ALERTABLE),
              WAIT_OBJECT_0 + 1);
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    // A call queued while the thread waits wakes it, with or without a message mask.
    std::thread late([&] {
        Sleep(20);
        apcs->queue([&] { ++ran; });
    });
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, handles, INFINITE, 0, MWMO_ALERTABLE),
              WAIT_IO_COMPLETION);
    late.join();
    EXPECT_EQ(ran, 2);
}

}  // namespace
