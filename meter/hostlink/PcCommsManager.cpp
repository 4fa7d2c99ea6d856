/*
 * Carries out host commands on the main thread and turns their results into messages for the
 * host-link module. Each command passes the session check, the hardware lock and the ending of a
 * running stream before accept() calls its handler, so a handler starts with streaming off. The
 * mode flags decide which calls through m_out a command still needs. Replies, stream lines and
 * link settings leave through send(), which stamps them for the module's queue.
 */
#include "meter/hostlink/PcCommsManager.h"

#include "meter/hostlink/HardwareLock.h"
#include "meter/hostlink/PcReplyTexts.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Diagnostics.h"

namespace In = FromPcCommsModule;
namespace Out = ToPcCommsModule;

namespace {

// The end of the stream, after the reply's "*": the answer to "CS" 1, and the last stream line
// of a host whose stream another port's command ended.
const std::string stoppedText = " STOPPED";

}  // namespace

PcCommsManager::PcCommsManager(PcCommsManagerOutInterface& out)
    : m_out(out),
      m_startAvailableMemory(availableMemory()),
      m_shutdownTimer(out),
      m_powerCycleTimer(out) {}

// The timers stop first, while the other members still exist. m_module goes after this body, and
// its destructor waits for the PC thread to finish.
PcCommsManager::~PcCommsManager() {
    m_powerCycleTimer.stop();
    m_shutdownTimer.stop();
    m_capture.reset();
}

void PcCommsManager::processMessage() {
    const std::unique_ptr<In::Message> message = m_module.getMessage();
    if (!message || message->sessionId != m_sessionId) {
        return;
    }
    // A refused command returns before the stream is touched, so it leaves continuous send
    // running.
    if (const std::optional<std::string> refused = HardwareLock::refusal(*message)) {
        reply(message->source, *refused);
        return;
    }
    // One port streams at a time, and any command ends the stream. The host on the stream's port
    // hears of a stop it did not ask for itself, as the last line of its stream.
    if (m_streamMode && message->source != m_streamDestination) {
        sendNew<Out::Stream>(m_streamDestination, "*" + stoppedText + "\n");
    }
    // Must follow the stop line above: it queues CsModeChanged with off, and the module drops
    // stream lines that it takes after that.
    exitFromStreamMode();
    message->accept(*this);
}

void PcCommsManager::resetHostState() {
    m_pcControl = false;
    m_streamMode = false;
    m_keypadFrozen = false;
    m_capture.reset();
}

void PcCommsManager::reportEvent() {
    if (m_streamMode) {
        // The module resolves PcPort::stream to the port of the last CS response, whereas
        // sendStream() names the port itself.
        sendNew<Out::Stream>(PcPort::stream, PcReplyTexts::event + "\n");
    }
}

void PcCommsManager::sendStream(const std::string& text) {
    sendNew<Out::Stream>(m_streamDestination, text);
}

void PcCommsManager::sendPassThroughReply(const std::string& text, std::uint32_t port) {
    sendNew<Out::AzResponse>(port, text);
}

void PcCommsManager::sendAnalogModuleError(std::uint32_t port) {
    reply(port, PcReplyTexts::analogModuleError);
}

void PcCommsManager::setBaudRate(std::uint32_t baudRate) {
    sendNew<Out::SetBaudRate>(PcPort::none, baudRate);
}

void PcCommsManager::send(std::unique_ptr<Out::Message> message, std::uint32_t port) {
    // Stamped before the hand-over, since the module's thread may take the message as soon as it
    // is queued.
    message->destination = port;
    message->sessionId = m_sessionId;
    m_module.send(std::move(message), port);
}

void PcCommsManager::reply(std::uint32_t port, const std::string& text) {
    sendNew<Out::Response>(port, text);
}

bool PcCommsManager::isCommandAllowed(const In::Message&) {
    return m_out.isUsbSupported();
}

void PcCommsManager::exitFromStreamMode() {
    if (!m_streamMode) {
        return;
    }
    NKDbgPrintfW(L"exitFromStreamMode\r\n");
    // In PC control the host owns the head: its default streaming stays off.
    m_out.setDefaultStreamMode(!m_pcControl);
    m_streamMode = false;
    m_out.setPcContinuousSendMode(false);
    sendNew<Out::CsModeChanged>(PcPort::none, false);
}

void PcCommsManager::ReconnectUSB(std::uint32_t port) {
    NKDbgPrintfW(L"  PcCommsManager::ReconnectUSB  Available Memory=%ld\r\n",
                 static_cast<std::int32_t>(availableMemory()));
    sendNew<Out::ReconnectUSB>(port);
}

std::uint32_t PcCommsManager::availableMemory() {
    MEMORYSTATUS status{};
    status.dwLength = sizeof(status);
    GlobalMemoryStatus(&status);
    return status.dwAvailPhys;
}

void PcCommsManager::handle(const In::UsbAttach&) {
    m_out.usbConnectionChanged(true);
}

void PcCommsManager::handle(const In::UsbDetach&) {
    m_out.usbConnectionChanged(false);
}

// Values 0 and 1 release and freeze the keypad and need isCommandAllowed(); 2 and 3 leave and
// enter PC control without that check. Any other value changes nothing but still gets the
// KfResponse.
void PcCommsManager::handle(const In::KfCommand& command) {
    switch (command.value) {
    case 0:
        if (!isCommandAllowed(command)) {
            reply(command.source, PcReplyTexts::usbNotSupported);
            return;
        }
        m_out.freezeKeypad(false);
        m_keypadFrozen = false;
        break;
    case 1:
        if (!isCommandAllowed(command)) {
            reply(command.source, PcReplyTexts::usbNotSupported);
            return;
        }
        if (!m_keypadFrozen) {
            m_out.freezeKeypad(true);
            m_keypadFrozen = true;
        }
        break;
    case 2:
        if (m_pcControl) {
            m_out.setPcControl(false);
            m_pcControl = false;
            // Leaving PC control restarts the screens; the host's freeze applies again.
            m_out.freezeKeypad(m_keypadFrozen);
        }
        break;
    case 3:
        if (!m_pcControl) {
            m_out.setPcControl(true);
            m_pcControl = true;
        }
        break;
    default:
        break;
    }
    sendNew<Out::KfResponse>(command.source);
}

void PcCommsManager::handle(const In::CsCommand& command) {
    // PC control is enough by itself; outside it the USB check decides. Even a refused CS has
    // already ended an earlier stream during dispatch.
    if (!m_pcControl && !isCommandAllowed(command)) {
        reply(command.source, PcReplyTexts::notInHostMode);
        return;
    }
    auto response = std::make_unique<Out::CsResponse>();
    // With USB streaming, a CS 2 from RS232 first makes processMessage() send "* STOPPED" to USB
    // and end that stream; this branch then makes RS232 the destination and answers " STARTED"
    // there.
    if (command.value == 2) {
        // Dispatch ended any earlier stream, so this always starts a new one.
        if (!m_streamMode) {
            m_out.setDefaultStreamMode(true);
            m_streamMode = true;
            response->text = " STARTED";
            m_out.setPcContinuousSendMode(true);
            m_streamDestination = command.source;
            sendNew<Out::CsModeChanged>(command.source, true);
        }
    } else if (command.value == 1) {
        // Dispatch has already ended a running stream, so the answer is the same whether or not
        // there was one.
        exitFromStreamMode();
        response->text = stoppedText;
    }
    send(std::move(response), command.source);
}
