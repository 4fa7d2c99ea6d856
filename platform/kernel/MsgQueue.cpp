/*
 * Queues are built from two kinds of handle object: the Queue itself stands behind read handles,
 * and a small QueueWriter that shares ownership of the Queue stands behind each write handle.
 * CreateMsgQueue and OpenMsgQueue make both kinds through openEnd; the read, write and info calls
 * turn a handle back into its queue and direction with queueOf. Messages and end counts change
 * only under waitLock(), the lock that pushing a message and waking waiters share. A write copies
 * its bytes into the queue; a read takes the message out first and checks the caller's buffer
 * afterwards.
 */
#include "platform/kernel/MsgQueue.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <typeinfo>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "platform/kernel/Handles.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/LastError.h"

using namespace platform::kernel;

namespace {

// Writes still to fail; WriteMsgQueue counts it down to zero and never below.
std::atomic<unsigned> g_failingWrites{0};
std::atomic<DWORD> g_failingWriteError{ERROR_OUTOFMEMORY};

struct Message {
    // Most messages are one pointer: kept in place, not on the heap.
    boost::container::small_vector<BYTE, 16> bytes;
    bool alert = false;
};

// The queue is the object behind its read handles: waiting on a read handle waits for the queue
// to hold a message. Its state is guarded by waitLock().
class Queue final : public Waitable {
public:
    // Of the options only cbMaxMessage limits anything here: dwMaxMessages and dwFlags are kept so
    // that GetMsgQueueInfo can report them.
    explicit Queue(const MSGQUEUEOPTIONS& options)
        : flags(options.dwFlags), maxMessages(options.dwMaxMessages),
          maxMessageSize(options.cbMaxMessage) {}

    // Takes no lock itself, so the caller must hold waitLock() while the two deques are examined.
    bool isSignalled() const override { return !m_alerts.empty() || !m_ordinary.empty(); }
    void onHandleClosed() override {
        // Undoes the increment openEnd made for a read end, under the same lock, so
        // GetMsgQueueInfo reads a settled count.
        std::lock_guard lock(waitLock());
        --readers;
    }

    // With waitLock() held.
    void push(Message message) {
        (message.alert ? m_alerts : m_ordinary).push_back(std::move(message));
        // Measured after the insertion and never lowered: three writes without a read make it 3,
        // and it stays 3 once the queue is drained.
        maxSeen = std::max(maxSeen, count());
        // Comes after the insertion, so that a woken reader finds the queue signalled.
        wakeWaiters();
    }
    // Needs waitLock() held, like push. Alerts are drained first, each deque in its own order:
    // ordinary A, B followed by alerts X, Y are read as X, Y, A, B.
    bool pop(Message& message) {
        auto& from = m_alerts.empty() ? m_ordinary : m_alerts;
        if (from.empty()) {
            return false;
        }
        message = std::move(from.front());
        from.pop_front();
        return true;
    }
    std::size_t count() const { return m_alerts.size() + m_ordinary.size(); }

    // These three never change after construction, so WriteMsgQueue may check the size before it
    // takes the lock.
    const DWORD flags;
    const DWORD maxMessages;
    const DWORD maxMessageSize;
    std::size_t maxSeen = 0;
    WORD readers = 0;
    WORD writers = 0;

private:
    std::deque<Message> m_alerts;
    std::deque<Message> m_ordinary;
};

// The object behind a write handle. There is always room, so it is always signalled.
class QueueWriter final : public Waitable {
public:
    explicit QueueWriter(std::shared_ptr<Queue> queue) : queue(std::move(queue)) {}

    bool isSignalled() const override { return true; }
    void onHandleClosed() override {
        std::lock_guard lock(waitLock());
        --queue->writers;
    }

    // Shared ownership lets the queue and its waiting messages outlive the last read handle;
    // OpenMsgQueue can then open a new reader from the write end. The queue holds no pointer back,
    // so there is no ownership cycle.
    const std::shared_ptr<Queue> queue;
};

// The size must match exactly. A zero cbMaxMessage is refused because no write could ever succeed:
// empty messages are refused too.
bool validOptions(const MSGQUEUEOPTIONS* options) {
    return options != nullptr && options->dwSize == sizeof(MSGQUEUEOPTIONS) &&
           options->cbMaxMessage > 0;
}

// Read handles all share the one Queue object, while each write end gets a QueueWriter of its own.
HANDLE openEnd(const std::shared_ptr<Queue>& queue, bool reader) {
    std::shared_ptr<KernelObject> object;
    {
        std::lock_guard lock(waitLock());
        if (reader) {
            ++queue->readers;
            object = queue;
        } else {
            ++queue->writers;
            object = std::make_shared<QueueWriter>(queue);
        }
    }
    // The end is counted before its handle exists, so closing the handle at once cannot lower the
    // count ahead of the increment.
    return makeHandle(std::move(object));
}

// The queue behind either end of a handle, kept alive by `keep` (the handle's object: the
// queue's count of owners is left alone, the writer's thread and the reader's each touching only
// their own end's); null (with the last error set) for other handles.
Queue* queueOf(HANDLE handle, bool& reader, std::shared_ptr<KernelObject>& keep) {
    keep = lookupHandle(handle);
    // Both classes are final: their exact type tells them, without walking the hierarchy. A plain
    // pointer, since typeid evaluates its operand, and clang rejects a call (the shared pointer's
    // operator*) there.
    const KernelObject* object = keep.get();
    // A handle that finds no object is given the type void, which matches neither class and so
    // ends in ERROR_INVALID_HANDLE.
    const std::type_info& type = object ? typeid(*object) : typeid(void);
    if (type == typeid(Queue)) {
        reader = true;
        return static_cast<Queue*>(keep.get());
    }
    if (type == typeid(QueueWriter)) {
        reader = false;
        // `keep` owns the writer and the writer owns the queue, so this plain pointer is good only
        // while the caller holds `keep`.
        return static_cast<QueueWriter&>(*keep).queue.get();
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

}  // namespace

namespace platform::kernel {
void failNextMsgQueueWrites(unsigned count, DWORD error) {
    // The error is stored before the count, so a write that sees the new count also sees its
    // error.
    g_failingWriteError = error;
    g_failingWrites = count;
}
}  // namespace platform::kernel

HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options) {
    if (name != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!validOptions(options)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return openEnd(std::make_shared<Queue>(*options), options->bReadAccess != FALSE);
}

// Opens another end on the queue behind either kind of handle. From `options` only bReadAccess
// takes effect; the limits and flags stay those given at creation. The source process is ignored.
HANDLE OpenMsgQueue(HANDLE, HANDLE handle, LPMSGQUEUEOPTIONS options) {
    if (!validOptions(options)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool reader = false;
    std::shared_ptr<KernelObject> end;
    if (!queueOf(handle, reader, end)) {
        return nullptr;
    }
    std::shared_ptr<Queue> queue =
        reader ? std::static_pointer_cast<Queue>(end) : static_cast<const QueueWriter&>(*end).queue;
    return openEnd(queue, options->bReadAccess != FALSE);
}

// Never waits for room, so the timeout parameter is unused.
BOOL WriteMsgQueue(HANDLE handle, LPVOID buffer, DWORD dataSize, DWORD, DWORD flags) {
    bool reader = false;
    std::shared_ptr<KernelObject> end;
    Queue* const queue = queueOf(handle, reader, end);
    if (!queue) {
        return FALSE;
    }
    if (reader) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // With a limit of 64, a 65-byte write gives ERROR_INSUFFICIENT_BUFFER even when the buffer is
    // null; 0 bytes, or a null buffer within the limit, gives ERROR_INVALID_PARAMETER.
    if (buffer == nullptr || dataSize == 0 || dataSize > queue->maxMessageSize) {
        SetLastError(dataSize > queue->maxMessageSize ? ERROR_INSUFFICIENT_BUFFER
                                                      : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Claims one planned failure. A lost exchange reloads `failing`, so with a count of 2 and
    // three concurrent writers exactly two fail; a plain decrement could wrap below zero. Calls
    // refused above use up no failure.
    for (unsigned failing = g_failingWrites.load(); failing > 0;) {
        if (g_failingWrites.compare_exchange_weak(failing, failing - 1)) {
            SetLastError(g_failingWriteError.load());
            return FALSE;
        }
    }
    // The copy is made before waitLock() is taken, which keeps the allocation for a large message
    // out of the shared lock.
    Message message;
    auto* bytes = static_cast<const BYTE*>(buffer);
    message.bytes.assign(bytes, bytes + dataSize);
    message.alert = (flags & MSGQUEUE_MSGALERT) != 0;
    std::lock_guard lock(waitLock());
    queue->push(std::move(message));
    return TRUE;
}

BOOL ReadMsgQueue(HANDLE handle, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, DWORD timeout,
                  DWORD* flags) {
    bool reader = false;
    std::shared_ptr<KernelObject> end;
    Queue* const queue = queueOf(handle, reader, end);
    if (!queue) {
        return FALSE;
    }
    if (!reader) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A zero timeout skips the wait and just polls: an empty queue is then reported by the failed
    // pop below, also as ERROR_TIMEOUT.
    if (timeout != 0) {
        Waitable* const objects[] = {queue};
        DWORD result = waitForObjects(objects, false, timeout);
        if (result == WAIT_TIMEOUT) {
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        }
    }
    Message message;
    {
        // The message leaves the queue only here, under the lock; from then on it belongs to this
        // call and is copied out without the lock.
        std::lock_guard lock(waitLock());
        if (!queue->pop(message)) {
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        }
    }
    // On this failure neither *bytesRead nor *flags is written, so the caller does not learn the
    // size that was needed.
    if (message.bytes.size() > bufferSize || buffer == nullptr) {
        // The message is lost, as on the original platform.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, message.bytes.data(), message.bytes.size());
    if (bytesRead != nullptr) {
        *bytesRead = static_cast<DWORD>(message.bytes.size());
    }
    if (flags != nullptr) {
        *flags = message.alert ? MSGQUEUE_MSGALERT : 0;
    }
    return TRUE;
}

BOOL GetMsgQueueInfo(HANDLE handle, LPMSGQUEUEINFO info) {
    if (info == nullptr || info->dwSize != sizeof(MSGQUEUEINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool reader = false;
    std::shared_ptr<KernelObject> end;
    Queue* const queue = queueOf(handle, reader, end);
    if (!queue) {
        return FALSE;
    }
    // One lock over all the fields makes the message and end counts a snapshot of a single moment.
    std::lock_guard lock(waitLock());
    info->dwFlags = queue->flags;
    info->dwMaxMessages = queue->maxMessages;
    info->cbMaxMessage = queue->maxMessageSize;
    info->dwCurrentMessages = static_cast<DWORD>(queue->count());
    info->dwMaxQueueMessages = static_cast<DWORD>(queue->maxSeen);
    info->wNumReaders = queue->readers;
    info->wNumWriters = queue->writers;
    return TRUE;
}

BOOL CloseMsgQueue(HANDLE handle) { return CloseHandle(handle); }
