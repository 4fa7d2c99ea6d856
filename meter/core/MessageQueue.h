#pragma once
// Carries heap-allocated messages from one thread to another over a point-to-point kernel queue
// whose messages are one pointer each. The queue owns a message from a successful put until a get
// hands it to the reader; messages still queued when the queue is destroyed are destroyed with it.
// Reading never waits; waiting is done on readHandle(), which is signalled while messages wait.

#include <memory>

#include "meter/core/FatalCheck.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/MsgQueue.h"
#include "platform/kernel/UniqueHandle.h"

namespace detail {
struct MsgQueueCloser {
    void operator()(HANDLE handle) const { CloseMsgQueue(handle); }
};
using MsgQueueHandle = platform::UniqueHandle<MsgQueueCloser>;

MsgQueueHandle createPointerQueue();
MsgQueueHandle openPointerQueueWriter(HANDLE readHandle);
// Writes one pointer; on failure prints "MessageQueue Write Error: %u" and returns false.
bool writePointer(HANDLE writeHandle, void* message, bool alert);
// Reads one pointer without waiting. False when the queue is empty (silently) or the read failed
// ("UiModule Read toThreadMsgQ Error: %u", the text every queue prints).
bool readPointer(HANDLE readHandle, void*& message);
DWORD pointerQueueSize(HANDLE readHandle);
}  // namespace detail

template <class T>
class MessageQueue {
public:
    MessageQueue()
        : m_readHandle(detail::createPointerQueue()),
          m_writeHandle(detail::openPointerQueueWriter(m_readHandle.get())) {}

    ~MessageQueue() {
        // Drain until the queue is empty, not until a null message: null messages are queued on
        // purpose, and messages behind one must not leak.
        void* message = nullptr;
        while (detail::readPointer(m_readHandle.get(), message)) {
            delete static_cast<T*>(message);
        }
        m_writeHandle.reset();
        m_readHandle.reset();
    }

    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Appends the message (an alert overtakes the ordinary messages still waiting). The caller's
    // pointer is empty afterwards, whether or not the write succeeded; a failed write destroys the
    // message.
    template <class U>
    void putMessage(std::unique_ptr<U>& message, bool alert = false) {
        T* raw = message.release();
        if (!detail::writePointer(m_writeHandle.get(), raw, alert)) {
            delete raw;
        }
    }
    template <class U>
    void putMessage(std::unique_ptr<U>&& message, bool alert = false) {
        putMessage(message, alert);
    }
    template <class U>
    void putAlertMessage(std::unique_ptr<U>& message) {
        putMessage(message, true);
    }
    template <class U>
    void putAlertMessage(std::unique_ptr<U>&& message) {
        putMessage(message, true);
    }

    // The next message, or empty when none waits.
    std::unique_ptr<T> getMessage() {
        void* message = nullptr;
        detail::readPointer(m_readHandle.get(), message);
        return std::unique_ptr<T>(static_cast<T*>(message));
    }

    DWORD size() const { return detail::pointerQueueSize(m_readHandle.get()); }

    HANDLE readHandle() const { return m_readHandle.get(); }

private:
    detail::MsgQueueHandle m_readHandle;
    detail::MsgQueueHandle m_writeHandle;
};
