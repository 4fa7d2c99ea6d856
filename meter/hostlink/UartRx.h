#pragma once
// The RS232 line receiver: the thread "UartRx" reads the port a byte at a time and queues each
// complete command line (see UartLineBuffer) for the host-link thread, which waits on readHandle().
// It only reads the port; the host-link module owns the port and writes to it.
//
// Destroying the receiver stops its thread (the stop also ends a read that waits for a byte) and
// waits for it, so the queue never outlives the thread that fills it.

#include <atomic>
#include <memory>
#include <string>

#include "meter/core/MessageQueue.h"
#include "meter/hostlink/UartLineBuffer.h"
#include "platform/kernel/UniqueHandle.h"

class UartRx {
public:
    // With a null port no thread starts and no line ever comes.
    explicit UartRx(HANDLE port);
    ~UartRx();
    UartRx(const UartRx&) = delete;
    UartRx& operator=(const UartRx&) = delete;

    // Signalled while a line waits.
    HANDLE readHandle() const { return m_lineQueue.readHandle(); }
    // The oldest complete line ("$" to CR), or empty; never waits.
    std::unique_ptr<std::string> getLine() { return m_lineQueue.getMessage(); }

    // Asks the thread to end and wakes its read; the destructor waits for it.
    void stop();

private:
    static DWORD threadProc(LPVOID parameter);
    void receive();

    MessageQueue<std::string> m_lineQueue;
    platform::UniqueHandle<> m_thread;
    HANDLE m_port;
    std::atomic<bool> m_stopping{false};
};
