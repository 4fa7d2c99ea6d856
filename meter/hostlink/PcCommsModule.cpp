/*
 * Serves the host ports from a thread of its own: USB frames and RS232 lines go to processFrame(),
 * and messages queued by the main thread become replies, stream lines or port settings. run()
 * waits on its sources in order of priority and serves one of them per wake. post() and send() are
 * the crossings between the two threads, each through its own queue. The port handles are opened
 * and used on the PC thread, and the destructor releases them once that thread has ended.
 */
#include "meter/hostlink/PcCommsModule.h"

#include "meter/core/DeviceMode.h"
#include "meter/core/FatalCheck.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/PrintableText.h"
#include "meter/core/ThreadEnvelope.h"
#include "meter/hostlink/PcPort.h"
#include "meter/hostlink/PcPorts.h"
#include "meter/hostlink/UartRx.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Diagnostics.h"
#include "platform/kernel/Threads.h"

namespace {

constexpr const char* unit = "PcCommsModule";
constexpr std::uint32_t defaultBaudRate = 115200;

// Every LF but a final one becomes CR LF (the final one is the line writer's to replace).
std::string withSerialLineEnds(const std::string& text) {
    std::string converted;
    converted.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "A\nB\n" becomes "A\r\nB\n": the LF at index 1 gets its CR, while the one at index 3 is
        // the last of 4 characters and stays bare.
        if (text[i] == '\n' && i + 1 < text.size()) converted += '\r';
        converted += text[i];
    }
    return converted;
}

}  // namespace

// The stop event is manual-reset because run() looks at it twice per round: an auto-reset event
// would be cleared by the wait that it ended, and the test at the end of the loop would miss it.
PcCommsModule::PcCommsModule()
    : m_stopEvent(checkWin32Result(CreateEventW(nullptr, TRUE, FALSE, nullptr),
                                   "CreateEventW(0, TRUE, FALSE, 0)", unit, __LINE__)) {
    if (s_threadless) return;
    m_thread.reset(checkWin32Result(
        CreateThread(nullptr, 0, &PcCommsModule::threadProc, this, 0, nullptr),
        "CreateThread(0, 0, threadProc, this, 0, 0)", unit, __LINE__));
}

// The thread must end before the handles close, since run() and its UartRx work on them. The wait
// also covers the writing of replies still queued.
PcCommsModule::~PcCommsModule() {
    if (m_thread) {
        SetEvent(m_stopEvent.get());
        WaitForSingleObject(m_thread.get(), INFINITE);
    }
    m_thread.reset();
    m_serial.reset();
    m_streamPipe.reset();
    m_usb.reset();
    m_dataEvent.reset();
    m_attachEvent.reset();
    m_detachEvent.reset();
}

void PcCommsModule::send(std::unique_ptr<ToPcCommsModule::Message> message,
                         std::uint32_t destination) {
    message->destination = destination;
    m_toModuleMessageQueue.putMessage(message);
}

DWORD PcCommsModule::threadProc(LPVOID parameter) {
    auto* module = static_cast<PcCommsModule*>(parameter);
    return runThreadEnvelope(L"PC", [module] {
        module->run();
        return DWORD{0};
    });
}

// The control pipe is opened before the attach and detach events are fetched, because they are
// obtained through its handle.
void PcCommsModule::openPorts() {
    m_usb.reset(checkWin32Handle(pcu::openControlPipe(), "pcu::openControlPipe()", unit, __LINE__));
    m_streamPipe.reset(
        checkWin32Handle(pcu::openStreamPipe(), "pcu::openStreamPipe()", unit, __LINE__));
    HANDLE attach = INVALID_HANDLE_VALUE;
    HANDLE detach = INVALID_HANDLE_VALUE;
    pcu::getAttachEvents(m_usb.get(), attach, detach);
    m_attachEvent.reset(attach);
    m_detachEvent.reset(detach);
    const int baudRate = ParameterStore::getInt(ParameterId::baudRate, defaultBaudRate);
    m_serial.reset(openSerialPort(static_cast<std::uint32_t>(baudRate)));
}

void PcCommsModule::run() {
    openPorts();
    UartRx receiver(m_serial.get());
    setUsbToMeter(L"Running under debugger - not setting USB to Corvane\r\n",
                  L"Setting USB to Veltrix\r\n");
    m_dataEvent.reset(getDeviceEvent(m_usb.get()));
    // A lower index wins: RS232 lines before USB data, USB data before the main thread's
    // messages, those before attach changes; the stop request comes last.
    HANDLE events[] = {receiver.readHandle(), m_dataEvent.get(), m_toModuleMessageQueue.readHandle(),
                       m_attachEvent.get(), m_stopEvent.get()};
    m_usbAttached = false;
    for (;;) {
        // Only the opposite change is watched: attach while detached, detach while attached.
        // changeAttachment() relies on this when it flips the flag without asking the device for
        // its state.
        events[3] = m_usbAttached ? m_detachEvent.get() : m_attachEvent.get();
        const DWORD index = checkWin32Wait(
            WaitForMultipleObjects(std::size(events), events, FALSE, INFINITE),
            "WaitForMultipleObjects(boost::size(events), events, FALSE, INFINITE)", unit, __LINE__);
        switch (index) {
            case WAIT_OBJECT_0:
                takeLines(receiver);
                break;
            case WAIT_OBJECT_0 + 1:
                takeUsbFrame();
                break;
            case WAIT_OBJECT_0 + 2:
                takeMessage();
                break;
            case WAIT_OBJECT_0 + 3:
                changeAttachment();
                break;
            // Index 4, the stop event, lands here; the test after the switch acts on it.
            default:
                break;
        }
        // A host that never lets up must not keep the module from stopping.
        if (WaitForSingleObject(m_stopEvent.get(), 0) == WAIT_OBJECT_0) {
            writeQueuedReplies();
            return;
        }
    }
}

void PcCommsModule::takeLines(UartRx& receiver) {
    while (std::unique_ptr<std::string> line = receiver.getLine()) {
        processFrame(*this, PcPort::rs232, line->data(), line->size());
    }
}

void PcCommsModule::takeUsbFrame() {
    char buffer[pcu::maxMessageSize];
    DWORD messageSize = 0;
    checkWin32Result(ReadFile(m_usb.get(), buffer, pcu::maxMessageSize, &messageSize, nullptr),
                     "ReadFile(m_usb, buffer, pcu::maxMessageSize, &messageSize, NULL)", unit,
                     __LINE__);
    if (messageSize != 0) {
        processFrame(*this, PcPort::usb, buffer, messageSize);
    }
}

void PcCommsModule::takeMessage() {
    std::unique_ptr<ToPcCommsModule::Message> message = m_toModuleMessageQueue.getMessage();
    if (!message) return;
    // Counted after this message has been taken out. Saturation starts at saturationDepth and ends
    // only at 0; in between the flag keeps its value, so stream lines stay dropped until the
    // backlog is gone, while replies still go out. The flag is updated before accept(), so a
    // stream line that empties the queue is no longer held back by it.
    const DWORD waiting = m_toModuleMessageQueue.size();
    if (waiting >= saturationDepth) {
        if (!m_queueSaturated) {
            NKDbgPrintfW(L"Queue Saturated = %u'\r\n", waiting);
        }
        m_queueSaturated = true;
    } else if (waiting == 0) {
        m_queueSaturated = false;
    }
    m_sessionId = message->sessionId;
    message->accept(*this);
}

void PcCommsModule::changeAttachment() {
    m_usbAttached = !m_usbAttached;
    std::unique_ptr<FromPcCommsModule::Message> event;
    if (m_usbAttached) {
        event = std::make_unique<FromPcCommsModule::UsbAttach>();
    } else {
        event = std::make_unique<FromPcCommsModule::UsbDetach>();
    }
    // A cable plugged in or out is no command: the meter follows it on every board.
    event->onUnservedBoard = FromPcCommsModule::OnUnservedBoard::runs;
    post(std::move(event), PcPort::none);
}

// The thread's last work before run() returns. m_stopping makes the Stream handler discard its
// lines, so the backlog of readings does not delay the end, while queued replies are still
// written.
void PcCommsModule::writeQueuedReplies() {
    m_stopping = true;
    while (std::unique_ptr<ToPcCommsModule::Message> message = m_toModuleMessageQueue.getMessage()) {
        message->accept(*this);
    }
}

void PcCommsModule::post(std::unique_ptr<FromPcCommsModule::Message> message, std::uint32_t source) {
    // Both stamps are set before queueing, as the main thread may take the message at once; the
    // manager drops it if the session differs from its own.
    message->sessionId = m_sessionId;
    message->source = source;
    m_fromModuleMessageQueue.putMessage(message);
}

// The added LF gives sendToPc() the final character it relies on, even when the text is empty.
void PcCommsModule::sendReply(std::uint32_t destination, const std::string& text) {
    sendToPc(destination, text + "\n");
}

void PcCommsModule::handle(const ToPcCommsModule::CsModeChanged& message) {
    m_streamEnabled = message.on;
}

void PcCommsModule::handle(const ToPcCommsModule::ReconnectUSB&) {
    setUsbToMeter(L"Running under debugger under ACTIVESYNC\r\n", L"Rconnect USB to Corvane\r\n");
}

// Runs in queue order on the thread that writes to the port, so replies queued before the change
// are written first.
void PcCommsModule::handle(const ToPcCommsModule::SetBaudRate& message) {
    DCB dcb = makeLineSettings(message.baudRate);
    SetCommState(m_serial.get(), &dcb);
}

void PcCommsModule::handle(const ToPcCommsModule::Stream& message) {
    if (m_stopping || m_queueSaturated || !m_streamEnabled) return;
    sendStreamToPc(message.destination, message.text);
}

// Any CS response, not only the one to a start, moves the port that PcPort::stream stands for.
void PcCommsModule::handle(const ToPcCommsModule::CsResponse& message) {
    m_streamPort = message.destination;
    PcReplyWriter::handle(message);
}

void PcCommsModule::setUsbToMeter(const wchar_t* debuggerLine, const wchar_t* switchLine) {
    BOOL debugger = FALSE;
    CheckRemoteDebuggerPresent(GetCurrentProcess(), &debugger);
    if (debugger) {
        NKDbgPrintfW(debuggerLine);
        return;
    }
    NKDbgPrintfW(switchLine);
    setDeviceMode(m_usb.get(), 1);
}

// The text must end in LF: the serial path leaves out the last character unseen and writes CR LF
// in its place. Any destination other than USB goes to the serial port. With USB detached nothing
// is written and `sent` stays 0, so the reply is logged as failed.
void PcCommsModule::sendToPc(std::uint32_t destination, const std::string& text) {
    checkCondition(!text.empty(), "!text.empty()", unit, __LINE__);
    const DWORD size = static_cast<DWORD>(text.size());
    DWORD sent = 0;
    if (destination == PcPort::usb) {
        if (m_usbAttached) {
            WriteFile(m_usb.get(), text.data(), size, &sent, nullptr);
        }
    } else {
        // The reply's final LF goes out as CR LF.
        DWORD bodySent = 0;
        DWORD endSent = 0;
        WriteFile(m_serial.get(), text.data(), size - 1, &bodySent, nullptr);
        WriteFile(m_serial.get(), "\r\n", 2, &endSent, nullptr);
        // CR LF is one byte longer than the LF it replaces, so a full write is counted back to
        // `size`: for "*OK\n" of size 4, 3 body bytes and 2 end bytes make 5, which is size + 1,
        // and `sent` becomes 4.
        sent = bodySent + endSent == size + 1 ? size : bodySent + endSent;
    }
    NKDbgPrintfW(L"Sending to pc %d '%hs'\r\n", static_cast<int>(size), printableText(text).c_str());
    if (sent != size) {
        NKDbgPrintfW(L"Sending to pc FAILED size %u sent %u\r\n", size, sent);
    }
}

// Over USB, stream lines have a pipe of their own, apart from the replies on the control pipe.
// Unlike in sendToPc(), a destination that is neither USB nor RS232 is dropped.
void PcCommsModule::sendStreamToPc(std::uint32_t destination, const std::string& text) {
    checkCondition(!text.empty(), "!text.empty()", unit, __LINE__);
    if (destination == PcPort::stream) {
        destination = m_streamPort;
    }
    bool written = true;
    if (destination == PcPort::usb) {
        // A line for a host that is not attached goes nowhere, without a word: at stream rates
        // a line each would bury the debug output.
        if (!m_usbAttached) return;
        DWORD sent = 0;
        const DWORD size = static_cast<DWORD>(text.size());
        written = WriteFile(m_streamPipe.get(), text.data(), size, &sent, nullptr) != FALSE;
        if (sent != size) {
            NKDbgPrintfW(L"Sending to pc stream FAILED size %u sent %u\r\n", size, sent);
        }
    } else if (destination == PcPort::rs232) {
        const std::string converted = withSerialLineEnds(text);
        DWORD sent = 0;
        written = writeSerialLine(m_serial.get(), converted, sent);
        // Checked against the converted text, since the added CRs count as sent characters too.
        if (sent != converted.size()) {
            NKDbgPrintfW(L"Sending to pc stream FAILED size %u sent %u\r\n",
                         static_cast<DWORD>(converted.size()), sent);
        }
    } else {
        return;
    }
    if (!written) {
        NKDbgPrintfW(L"Sending to pc stream FAILED with error %u\r\n", GetLastError());
    }
}
