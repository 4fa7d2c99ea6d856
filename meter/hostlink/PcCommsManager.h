#pragma once
// The main-thread half of the host link. It owns the host-link module (the "PC" thread and its
// ports); the mediator wakes it through readHandle() and lets it carry out one host command per
// call of processMessage(). Each command class has its own handler (one overload of `handle`);
// replies, stream lines and requests go back to the module as messages. The manager reaches the
// rest of the meter only through the mediator's out interface, and the board directly.
//
// It also holds the three host modes: PC control (the host drives the meter, zeroing and mode
// commands go to the head), keypad freeze and continuous send (readings streamed to the host).
// Every operation runs on the main thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "meter/core/TimerInterface.h"
#include "meter/hostlink/FromPcCommsModule.h"
#include "meter/hostlink/PcCommsManagerOutInterface.h"
#include "meter/hostlink/PcCommsModule.h"
#include "meter/hostlink/ToPcCommsModule.h"

class ScreenCapture;
// Defined with ScreenCapture, so that the manager's header needs only its name.
struct ScreenCaptureDeleter {
    void operator()(ScreenCapture* capture) const;
};

class PcCommsManager final : public FromPcCommsModule::Message::Handler {
public:
    explicit PcCommsManager(PcCommsManagerOutInterface& out);
    ~PcCommsManager();
    PcCommsManager(const PcCommsManager&) = delete;
    PcCommsManager& operator=(const PcCommsManager&) = delete;

    // Signalled while host commands wait; the main loop waits on it.
    HANDLE readHandle() const { return m_module.fromModuleQueueHandle(); }
    // Takes and carries out at most one waiting command.
    void processMessage();

    // Clears PC control, continuous send and keypad freeze and drops the screen capture; sends
    // nothing and touches no timer (the mediator's restart takes the head and screens out of PC
    // control itself).
    void resetHostState();
    bool isEventReportingOn() const { return m_streamMode; }
    // Continuous send on again after a head change, without telling anyone.
    void setEventReportingOn() { m_streamMode = true; }
    // "*EVENT" on the stream port while continuous send is on.
    void reportEvent();
    // A streamed head line to the stream destination.
    void sendStream(const std::string& text);
    // The head's answer to a relayed command, to the port that sent the command.
    void sendPassThroughReply(const std::string& text, std::uint32_t port);
    // "?ANALOG MODULE ERROR" to the port of a relayed command that failed.
    void sendAnalogModuleError(std::uint32_t port);
    // The RS232 speed setting changed.
    void setBaudRate(std::uint32_t baudRate);
    // 1 USB, 2 RS232: where stream lines go (the port of the last "CS" start).
    std::uint32_t streamDestination() const { return m_streamDestination; }

private:
    friend class PcCommsManagerTestPeer;

    // The handlers, one per message class (the instrument, memory and head commands each have
    // their own source file).
    void handle(const FromPcCommsModule::UsbAttach& message) override;
    void handle(const FromPcCommsModule::UsbDetach& message) override;
    void handle(const FromPcCommsModule::DeCommand& command) override;
    void handle(const FromPcCommsModule::HrpwCommand& command) override;
    void handle(const FromPcCommsModule::HrprCommand& command) override;
    void handle(const FromPcCommsModule::CvCommand& command) override;
    void handle(const FromPcCommsModule::AdCommand& command) override;
    void handle(const FromPcCommsModule::RcCommand& command) override;
    void handle(const FromPcCommsModule::BsCommand& command) override;
    void handle(const FromPcCommsModule::BvCommand& command) override;
    void handle(const FromPcCommsModule::MzCommand& command) override;
    void handle(const FromPcCommsModule::QtCommand& command) override;
    void handle(const FromPcCommsModule::CtCommand& command) override;
    void handle(const FromPcCommsModule::QdCommand& command) override;
    void handle(const FromPcCommsModule::CdCommand& command) override;
    void handle(const FromPcCommsModule::SkCommand& command) override;
    void handle(const FromPcCommsModule::DiCommand& command) override;
    void handle(const FromPcCommsModule::RkCommand& command) override;
    void handle(const FromPcCommsModule::WkCommand& command) override;
    void handle(const FromPcCommsModule::WsCommand& command) override;
    void handle(const FromPcCommsModule::KpCommand& command) override;
    void handle(const FromPcCommsModule::HpCommand& command) override;
    void handle(const FromPcCommsModule::SdCommand& command) override;
    void handle(const FromPcCommsModule::ReCommand& command) override;
    void handle(const FromPcCommsModule::HwCommand& command) override;
    void handle(const FromPcCommsModule::CsCommand& command) override;
    void handle(const FromPcCommsModule::ZqCommand& command) override;
    void handle(const FromPcCommsModule::ZsCommand& command) override;
    void handle(const FromPcCommsModule::ZaCommand& command) override;
    void handle(const FromPcCommsModule::ZeCommand& command) override;
    void handle(const FromPcCommsModule::FbCommand& command) override;
    void handle(const FromPcCommsModule::FeCommand& command) override;
    void handle(const FromPcCommsModule::FpCommand& command) override;
    void handle(const FromPcCommsModule::FsCommand& command) override;
    void handle(const FromPcCommsModule::BqCommand& command) override;
    void handle(const FromPcCommsModule::MmCommand& command) override;
    void handle(const FromPcCommsModule::GeCommand& command) override;
    void handle(const FromPcCommsModule::AeCommand& command) override;
    void handle(const FromPcCommsModule::KfCommand& command) override;
    void handle(const FromPcCommsModule::AzCommand& command) override;
    void handle(const FromPcCommsModule::IiCommand& command) override;
    void handle(const FromPcCommsModule::VbCommand& command) override;
    void handle(const FromPcCommsModule::VfCommand& command) override;
    void handle(const FromPcCommsModule::VeCommand& command) override;
    void handle(const FromPcCommsModule::UnknownCommand& command) override;

    // Stamps the port and the session id and hands the message to the module.
    void send(std::unique_ptr<ToPcCommsModule::Message> message, std::uint32_t port);
    // A new message of class Reply, built from `fields`, sent to `port`.
    template <class Reply, class... Fields>
    void sendNew(std::uint32_t port, Fields&&... fields) {
        send(std::make_unique<Reply>(std::forward<Fields>(fields)...), port);
    }
    // A plain Response with the text.
    void reply(std::uint32_t port, const std::string& text);
    // Whether the host may run this command; the caller answers a refusal.
    bool isCommandAllowed(const FromPcCommsModule::Message& command);
    // Ends continuous send (if on): the head's default streaming back unless in PC control, the
    // mediator told, the module stops passing stream lines.
    void exitFromStreamMode();
    // Hands the USB function to the meter again.
    void ReconnectUSB(std::uint32_t port);
    // The system's available physical memory, in bytes.
    static std::uint32_t availableMemory();

    // The head's side of the zeroing and mode commands. In PC control `relayText` goes to the
    // head; otherwise a refused permission is answered. True when either happened.
    bool handledAsHeadCommand(const FromPcCommsModule::Message& command,
                              const std::string& relayText);
    // Sets or asks the measuring mode through the mediator; answers at once unless the head does.
    void applyMeasuringMode(std::int32_t mode, std::uint32_t port);

    // The five service words that an unknown name may be.
    void runServiceWord(std::size_t index, std::uint32_t port);
    void reportAvailableMemory(std::uint32_t port);
    void exitApplication(std::uint32_t port);
    void testRs232(std::uint32_t port);

    PcCommsManagerOutInterface& m_out;
    std::uint32_t m_streamDestination = PcPort::usb;
    PcCommsModule m_module;
    std::uint32_t m_sessionId = 0;
    bool m_pcControl = false;
    bool m_streamMode = false;
    bool m_keypadFrozen = false;
    std::uint32_t m_startAvailableMemory = 0;
    Timer m_shutdownTimer;
    Timer m_powerCycleTimer;
    std::unique_ptr<ScreenCapture, ScreenCaptureDeleter> m_capture;
};
