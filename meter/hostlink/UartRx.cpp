/*
 * Runs a thread that reads the serial port and passes finished lines to a queue. The constructor
 * starts it, receive loops over read, assembly and queueing, and m_stopping ends the loop. The
 * partial line belongs to the thread alone; the queue and the flag are shared with the caller.
 */
#include "meter/hostlink/UartRx.h"

#include "meter/core/FatalCheck.h"
#include "meter/core/ThreadEnvelope.h"
#include "platform/kernel/Comm.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Threads.h"

UartRx::UartRx(HANDLE port) : m_port(port) {
    if (m_port == nullptr || m_port == INVALID_HANDLE_VALUE) {
        // Both invalid forms become null, so stop has a single value to test.
        m_port = nullptr;
        return;
    }
    m_thread.reset(checkWin32Result(CreateThread(nullptr, 0, &UartRx::threadProc, this, 0, nullptr),
                                    "CreateThread(0, 0, threadProc, this, 0, 0)", "UartRx",
                                    __LINE__));
}

UartRx::~UartRx() {
    stop();
    if (m_thread) {
        WaitForSingleObject(m_thread.get(), INFINITE);
    }
}

void UartRx::stop() {
    // Set before the purge, so a read that the abort ends finds the flag already true.
    m_stopping = true;
    // An abort asked for between the thread's check and its next read ends that read at once.
    if (m_port) PurgeComm(m_port, PURGE_RXABORT);
}

// The raw pointer stays valid because the destructor waits for this thread.
DWORD UartRx::threadProc(LPVOID parameter) {
    auto* receiver = static_cast<UartRx*>(parameter);
    return runThreadEnvelope(L"UartRx", [receiver] {
        receiver->receive();
        return DWORD{0};
    });
}

void UartRx::receive() {
    UartLineBuffer line;
    while (!m_stopping) {
        try {
            char byte = 0;
            DWORD got = 0;
            if (!ReadFile(m_port, &byte, 1, &got, nullptr)) {
                // A read that fails because of stop ends the loop without being logged.
                if (m_stopping) break;
                NKDbgPrintfW(L"(RS232) Failed LastError='%u'\r\n", GetLastError());
                continue;
            }
            if (got == 0) continue;
            if (auto complete = line.add(byte)) {
                m_lineQueue.putMessage(complete);
            }
        } catch (...) {
            NKDbgPrintfW(L"ReadFile(RS232) \"catch\" LastError='%u'\r\n", GetLastError());
            // Drops the partial line, so assembly starts afresh at the next "$".
            line.clear();
        }
    }
}
