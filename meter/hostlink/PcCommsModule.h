#pragma once
// The host-link module: the thread "PC" with the host's ports (the USB function's control and
// stream pipes, the RS232 port and its line receiver "UartRx") and the two queues to and from the
// command manager on the main thread. It turns host frames into commands for the manager and
// writes the manager's replies and stream lines to the ports; it never calls the main thread.
//
// The main thread builds and destroys the module and uses send, fromModuleQueueHandle and
// getMessage; everything else runs on "PC". Destroying the module stops "PC" after it has written
// the replies still queued for it (stream lines are dropped), waits for it, and closes the ports
// before the queues go.

#include <cstdint>
#include <memory>
#include <string>

#include "meter/core/MessageQueue.h"
#include "meter/hostlink/FromPcCommsModule.h"
#include "meter/hostlink/PcFrameParser.h"
#include "meter/hostlink/PcReplyWriter.h"
#include "meter/hostlink/ToPcCommsModule.h"
#include "platform/kernel/UniqueHandle.h"

class UartRx;

class PcCommsModule final : private PcReplyWriter, private PcFrameSink {
public:
    // At this many messages still waiting after one is taken, the queue from the main thread is
    // saturated: stream lines are shed until it has been emptied.
    static constexpr DWORD saturationDepth = 20;

    PcCommsModule();
    ~PcCommsModule();
    PcCommsModule(const PcCommsModule&) = delete;
    PcCommsModule& operator=(const PcCommsModule&) = delete;

    // Stamps the destination and queues the message for the "PC" thread.
    void send(std::unique_ptr<ToPcCommsModule::Message> message, std::uint32_t destination);
    // Signalled while commands from the host wait.
    HANDLE fromModuleQueueHandle() const { return m_fromModuleMessageQueue.readHandle(); }
    std::unique_ptr<FromPcCommsModule::Message> getMessage() {
        return m_fromModuleMessageQueue.getMessage();
    }

private:
    friend class PcCommsModuleTestPeer;
    // Tests of the command manager alone set it: the module then starts no thread and the test
    // plays the "PC" thread's part on the two queues.
    static inline bool s_threadless = false;

    static DWORD threadProc(LPVOID parameter);
    void run();
    void openPorts();
    void takeLines(UartRx& receiver);
    void takeUsbFrame();
    void takeMessage();
    void changeAttachment();
    // At the end: the replies still queued go out, stream lines do not.
    void writeQueuedReplies();

    // PcFrameSink and PcReplyWriter.
    void post(std::unique_ptr<FromPcCommsModule::Message> message, std::uint32_t source) override;
    void sendReply(std::uint32_t destination, const std::string& text) override;

    void handle(const ToPcCommsModule::CsModeChanged& message) override;
    void handle(const ToPcCommsModule::ReconnectUSB& message) override;
    void handle(const ToPcCommsModule::SetBaudRate& message) override;
    void handle(const ToPcCommsModule::Stream& message) override;
    void handle(const ToPcCommsModule::CsResponse& message) override;
    using PcReplyWriter::handle;

    void sendToPc(std::uint32_t destination, const std::string& text);
    void sendStreamToPc(std::uint32_t destination, const std::string& text);
    void setUsbToMeter(const wchar_t* debuggerLine, const wchar_t* switchLine);

    platform::UniqueHandle<> m_usb;
    platform::UniqueHandle<> m_streamPipe;
    platform::UniqueHandle<> m_serial;
    platform::UniqueHandle<> m_attachEvent;
    platform::UniqueHandle<> m_detachEvent;
    platform::UniqueHandle<> m_dataEvent;
    bool m_queueSaturated = false;
    bool m_streamEnabled = false;
    bool m_usbAttached = false;
    // Set as the thread ends: queued replies still go out, stream lines no longer.
    bool m_stopping = false;
    MessageQueue<ToPcCommsModule::Message> m_toModuleMessageQueue;
    MessageQueue<FromPcCommsModule::Message> m_fromModuleMessageQueue;
    // Set by the destructor; "PC" waits on it after its four handles.
    platform::UniqueHandle<> m_stopEvent;
    platform::UniqueHandle<> m_thread;
    std::uint32_t m_sessionId = 0;
    std::uint32_t m_streamPort = 0;
};
