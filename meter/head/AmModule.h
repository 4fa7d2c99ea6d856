#pragma once
// The head module: owns the link to the measuring head and runs it on its own thread "AM". The
// thread waits on the driver's stream-ready event and on the command queue at once; it routes
// stream blocks to the measurement manager or to the host path, and carries out each command as
// one exchange with the head (framing, tries, the event marker, streaming off while it runs).
//
// The main thread only builds and destroys the module and uses the two queues; everything else
// happens on "AM". Destroying the module stops the thread and waits for it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "meter/core/MessageQueue.h"
#include "meter/core/MillisecondClock.h"
#include "meter/head/FromAmModule.h"
#include "meter/head/ToAmModule.h"
#include "platform/kernel/UniqueHandle.h"

class AmModule final : private ToAmModule::Message::Handler {
public:
    AmModule();
    ~AmModule();
    AmModule(const AmModule&) = delete;
    AmModule& operator=(const AmModule&) = delete;

    void sendMessage(std::unique_ptr<ToAmModule::Message> message);
    // Delivered ahead of the ordinary commands still queued.
    void sendAlertMessage(std::unique_ptr<ToAmModule::Message> message);
    // The next message from the thread, or empty.
    std::unique_ptr<FromAmModule::Message> getMessage();
    // Signalled while messages from the thread wait.
    HANDLE fromModuleQueueHandle() const;
    // Stream reads the thread has finished, each with what it posted for it already queued. A
    // caller that knows how many blocks the head handed out can tell when all of them are in.
    std::uint64_t streamBlocksServed() const { return m_streamBlocksServed.load(); }
    // True when every command sent so far has been carried out and what it posted is queued.
    bool commandsDone() const;

    // Nested event fetches stop here: a head that keeps marking its replies must not exhaust the
    // thread's stack.
    static constexpr int maxEventFetchDepth = 8;

private:
    class BusyGuard;
    struct NoSave {};

    static DWORD threadProc(LPVOID parameter);
    void run();
    void serveStreamBlock();

    bool transact(const std::string& text, std::string& reply);
    bool sendCommand(const std::string& commandText, std::string& reply);
    template <class Build, class Parse, class Payload>
    int request(Build build, Parse parse, Payload& payload);
    template <class Response, class Build, class Parse, class Save = NoSave>
    void exchange(const ToAmModule::Message& command, Build build, Parse parse, Save save = {});
    void save(NoSave) {}
    void save(const std::optional<DeviceCommand::Hc::Parameters>& parameters);
    void save(const std::optional<DeviceCommand::Ic::Parameters>& parameters);
    void fetchEvents(const ToAmModule::GeCommand& command);
    void post(std::unique_ptr<FromAmModule::Message> message);
    void setStreaming(bool on);

    void handle(const ToAmModule::DnCommand& command) override;
    void handle(const ToAmModule::RqCommand& command) override;
    void handle(const ToAmModule::CqCommand& command) override;
    void handle(const ToAmModule::DsCommand& command) override;
    void handle(const ToAmModule::XpCommand& command) override;
    void handle(const ToAmModule::SetAMPower& command) override;
    void handle(const ToAmModule::PowerOffAndOn& command) override;
    void handle(const ToAmModule::HcCommand& command) override;
    void handle(const ToAmModule::StartStreamData& command) override;
    void handle(const ToAmModule::StopStreamData& command) override;
    void handle(const ToAmModule::SoCommand& command) override;
    void handle(const ToAmModule::PcControlMode& command) override;
    void handle(const ToAmModule::PcContinuousSendMode& command) override;
    void handle(const ToAmModule::DefaultStreamMode& command) override;
    void handle(const ToAmModule::Dc1Command& command) override;
    void handle(const ToAmModule::Dc0Command& command) override;
    void handle(const ToAmModule::HrrlCommand& command) override;
    void handle(const ToAmModule::AdCommand& command) override;
    void handle(const ToAmModule::SrCommand& command) override;
    void handle(const ToAmModule::SaCommand& command) override;
    void handle(const ToAmModule::RrCommand& command) override;
    void handle(const ToAmModule::WrCommand& command) override;
    void handle(const ToAmModule::GeCommand& command) override;
    void handle(const ToAmModule::ZsCommand& command) override;
    void handle(const ToAmModule::ZqCommand& command) override;
    void handle(const ToAmModule::ZeCommand& command) override;
    void handle(const ToAmModule::ZaCommand& command) override;
    void handle(const ToAmModule::BqCommand& command) override;
    void handle(const ToAmModule::Bi5Command& command) override;
    void handle(const ToAmModule::Bi2Command& command) override;
    void handle(const ToAmModule::SiCommand& command) override;
    void handle(const ToAmModule::AqCommand& command) override;
    void handle(const ToAmModule::AAPcCommand& command) override;
    void handle(const ToAmModule::GuCommand& command) override;
    void handle(const ToAmModule::MaCommand& command) override;
    void handle(const ToAmModule::WdCommand& command) override;
    void handle(const ToAmModule::WeCommand& command) override;
    void handle(const ToAmModule::EpCommand& command) override;
    void handle(const ToAmModule::WlCommand& command) override;
    void handle(const ToAmModule::WiCommand& command) override;
    void handle(const ToAmModule::WnCommand& command) override;
    void handle(const ToAmModule::AwCommand& command) override;
    void handle(const ToAmModule::UtCommand& command) override;
    void handle(const ToAmModule::PlCommand& command) override;
    void handle(const ToAmModule::DqCommand& command) override;
    void handle(const ToAmModule::EtCommand& command) override;
    void handle(const ToAmModule::FqCommand& command) override;
    void handle(const ToAmModule::ArCommand& command) override;
    void handle(const ToAmModule::TsCommand& command) override;
    void handle(const ToAmModule::EvCommand& command) override;
    void handle(const ToAmModule::MmCommand& command) override;
    void handle(const ToAmModule::VhCommand& command) override;
    void handle(const ToAmModule::HtCommand& command) override;
    void handle(const ToAmModule::HiCommand& command) override;
    void handle(const ToAmModule::IiCommand& command) override;
    void handle(const ToAmModule::VeCommand& command) override;
    void handle(const ToAmModule::PassThroughCommand& command) override;

    MessageQueue<ToAmModule::Message> m_toModuleMessageQueue;
    MessageQueue<FromAmModule::Message> m_fromModuleMessageQueue;
    // Set by the destructor; the thread ends when it sees it.
    platform::UniqueHandle<> m_stopEvent;
    platform::UniqueHandle<> m_thread;
    platform::UniqueHandle<> m_analogModule;
    // The thread's own: closed by the thread when it ends.
    platform::UniqueHandle<> m_streamReadyEvent;
    const char m_replyMarker = '@';
    // [0] stream-ready event, [1] command queue, [2] stop event: a lower index wins when several
    // are signalled, so stream blocks are served before commands.
    std::vector<HANDLE> m_eventHandles;
    std::uint32_t m_busyCount = 0;
    int m_eventFetchDepth = 0;
    bool m_defaultStreamMode = true;
    bool m_pcControlMode = false;
    bool m_pcContinuousSendMode = false;
    bool m_streamDataToManager = false;
    std::int32_t m_streamSessionId = 0;
    MillisecondClock m_streamClock;
    std::atomic<std::uint64_t> m_streamBlocksServed{0};
    // Set before a command is taken from the queue, cleared once it has been carried out.
    std::atomic<bool> m_carryingOut{false};
};
