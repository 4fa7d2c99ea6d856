/*
 * Drives the measuring head from one worker thread that waits on three things: stream blocks,
 * queued commands and a stop event. Other threads put messages into the inbound queue; the worker
 * takes each one and lets it dispatch itself to a handle() overload. Most overloads pass a command
 * builder and a reply parser to exchange(), which runs the request, posts the response or a
 * failure to the outbound queue, and may then have the setting saved. Stream blocks and command
 * replies both begin with a marker byte, and outside PC control mode an unexpected marker triggers
 * an event fetch.
 */
#include "meter/head/AmModule.h"

#include <utility>

#include "board/Bsp.h"
#include "meter/core/DeviceMode.h"
#include "meter/core/FatalCheck.h"
#include "meter/core/PrintableText.h"
#include "meter/core/ThreadEnvelope.h"
#include "meter/head/AnalogModule.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Threads.h"

namespace dc = DeviceCommand;
namespace from = FromAmModule;
namespace to = ToAmModule;

namespace {

// Counts attempts in total, not repeats after the first one.
constexpr int maxTries = 3;

// Numbering starts at 1 because request() returns 0 for success. The first two codes come from
// request(), the third from a stream block that could not be read; all three travel in a
// CommunicationFailure.
enum FailureCode { noReply = 1, badReply = 2, streamReadFailure = 3 };

// The settings of the head's option lists and wavelengths are kept by HC S whatever the value.
std::optional<dc::Hc::Parameters> saveSettingAlways() {
    return dc::Hc::Parameters{'S'};
}

}  // namespace

// Streaming competes with commands for the driver, so it is off while any command handler runs and
// on again (when wanted) once the outermost one ends. Nested handlers (an event fetch inside a
// command) switch nothing.
class AmModule::BusyGuard {
public:
    explicit BusyGuard(AmModule& module) : m_module(module) {
        // The test comes before the increment here and after the decrement in the destructor, so
        // both see 0 for the outermost guard alone. A command that fetches events takes the count
        // 0, 1, 2, 1, 0: streaming goes off at the first step and on at the last.
        if (m_module.m_busyCount == 0 && m_module.m_defaultStreamMode) {
            m_module.setStreaming(false);
        }
        ++m_module.m_busyCount;
    }
    ~BusyGuard() {
        --m_module.m_busyCount;
        // The wanted mode is read afresh, so a change made while the guard was alive takes effect
        // here.
        if (m_module.m_busyCount == 0 && m_module.m_defaultStreamMode) {
            m_module.setStreaming(true);
        }
    }
    // A copy would decrement the count a second time and bring streaming back while a handler is
    // still talking to the head.
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    AmModule& m_module;
};

// The stop event is manual-reset, so it stays signalled until the worker gets round to it, however
// long the current command takes. The thread is started in the body, when the members it uses
// through the this pointer are already constructed.
AmModule::AmModule()
    : m_stopEvent(checkWin32Result(CreateEventW(nullptr, TRUE, FALSE, nullptr),
                                   "CreateEventW(0, TRUE, FALSE, 0)", "AmModule", __LINE__)) {
    DWORD threadId = 0;
    m_thread.reset(CreateThread(nullptr, 0, &AmModule::threadProc, this, 0, &threadId));
    // Without a thread the object still exists: messages can be queued, but nothing takes them
    // out. The destructor tests for this case.
    if (!m_thread) {
        DWORD error = GetLastError();
        NKDbgPrintfW(L"ERROR: %s line %d: ", L"AmModule.cpp", __LINE__);
        NKDbgPrintfW(L"AmModule CreateThread returned 0. Error: %u\r\n", error);
    }
}

AmModule::~AmModule() {
    if (m_thread) {
        SetEvent(m_stopEvent.get());
        // The worker uses the queues and handles of this object, so they must not be destroyed
        // before it has ended. The wait has no time limit and lasts at least until the command or
        // block in progress is finished.
        WaitForSingleObject(m_thread.get(), INFINITE);
    }
}

void AmModule::sendMessage(std::unique_ptr<ToAmModule::Message> message) {
    m_toModuleMessageQueue.putMessage(message);
}

// Uses the same queue as sendMessage(), so the worker receives both kinds through one getMessage()
// call and commandsDone() counts both.
void AmModule::sendAlertMessage(std::unique_ptr<ToAmModule::Message> message) {
    m_toModuleMessageQueue.putAlertMessage(message);
}

// The queue is read first: a command taken from it was marked as being carried out before.
bool AmModule::commandsDone() const {
    return m_toModuleMessageQueue.size() == 0 && !m_carryingOut.load();
}

std::unique_ptr<FromAmModule::Message> AmModule::getMessage() {
    return m_fromModuleMessageQueue.getMessage();
}

// Lets a receiver wait for outgoing messages together with other handles, as run() does with the
// inbound queue.
HANDLE AmModule::fromModuleQueueHandle() const {
    return m_fromModuleMessageQueue.readHandle();
}

// CreateThread needs a plain function, so the object comes in through the parameter and the work
// is passed on to run() inside the shared thread envelope.
DWORD AmModule::threadProc(LPVOID parameter) {
    auto* module = static_cast<AmModule*>(parameter);
    return runThreadEnvelope(L"AM", [module] {
        module->run();
        return DWORD{0};
    });
}

void AmModule::run() {
    m_analogModule.reset(
        checkWin32Handle(anm::openAnalogModule(), "anm::openAnalogModule()", "AmModule", __LINE__));
    m_streamReadyEvent.reset(checkWin32Handle(anm::getStreamingReadyEvent(m_analogModule.get()),
                                              "anm::getStreamingReadyEvent(m_analogModule.get())",
                                              "AmModule", __LINE__));
    // The order matters twice: run() tells the sources apart by index, and when several are
    // signalled the wait reports the lowest one. Stream blocks therefore go before commands, and
    // commands before the stop request. A reordering needs the matching change in the branches
    // below.
    m_eventHandles = {m_streamReadyEvent.get(), m_toModuleMessageQueue.readHandle(),
                      m_stopEvent.get()};
    // Power comes before the first attempt to switch streaming.
    BSP_AnalogModulePowerEnable(TRUE);
    setStreaming(m_defaultStreamMode);
    for (;;) {
        DWORD result = checkWin32Wait(
            WaitForMultipleObjects(static_cast<DWORD>(m_eventHandles.size()), &m_eventHandles[0],
                                   FALSE, INFINITE),
            "WaitForMultipleObjects(m_eventHandles.size(), &m_eventHandles[0], FALSE, INFINITE)",
            "AmModule", __LINE__);
        if (result == WAIT_OBJECT_0) {
            serveStreamBlock();
        } else if (result == WAIT_OBJECT_0 + 1) {
            // Set before the message leaves the queue. The other way round there would be a moment
            // with an empty queue and a clear flag, in which commandsDone() would report true
            // although a command was about to start.
            m_carryingOut = true;
            std::unique_ptr<ToAmModule::Message> message = m_toModuleMessageQueue.getMessage();
            if (!message) {
                m_carryingOut = false;
                NKDbgPrintfW(L"AmModule m_toModuleMessageQueue.getMessage Error\r\n");
                // A signalled queue that yields no message ends the worker, just as the stop event
                // does.
                break;
            }
            // The message picks the handle() overload for its own type. The handler runs to its
            // end on this thread, so no stream block is served meanwhile and the message outlives
            // whatever refers to it.
            message->accept(*this);
            m_carryingOut = false;
        } else if (result == WAIT_OBJECT_0 + 2) {
            break;
        }
    }
    m_streamReadyEvent.reset();
}

void AmModule::serveStreamBlock() {
    // The read call is given no buffer length, so the array has to keep the size the driver
    // interface defines.
    char block[analogModuleBufferSize];
    DWORD bytes = 0;
    bool read = anm::readStreamData(m_analogModule.get(), block, &bytes);
    // Taken at once: the readings' times are computed from it.
    std::int64_t receiveTime = static_cast<std::int64_t>(m_streamClock.microseconds());
    if (!read) {
        NKDbgPrintfW(L"Stream read failed - GetLastError %u\r\n", GetLastError());
        // No session id is set, since a failed block belongs to no command.
        post(std::make_unique<from::CommunicationFailure>(streamReadFailure));
    }
    // The first byte is the marker and is cut off: a block of 6 bytes gives 5 characters of text.
    // A block of 1 byte is a bare marker; it can still announce events, but no readings are
    // forwarded.
    std::string text = bytes >= 2 ? std::string(block + 1, bytes - 1) : std::string();
    if (!m_pcControlMode) {
        // A block that announces events still carries readings: a range change comes with the
        // reading that caused it, and that one is often the very reading that matters.
        if (bytes >= 1 && block[0] != m_replyMarker) {
            // The events are posted before the readings of the same block, so the receiver learns
            // of a range change before it sees the reading that came with it.
            fetchEvents(to::GeCommand());
        }
        if (bytes >= 2 && m_streamDataToManager) {
            // The text is copied here because the PC branch below may need it too; that branch
            // comes last and can move it.
            auto data = std::make_unique<from::StreamData>(text, receiveTime);
            data->sessionId = m_streamSessionId;
            post(std::move(data));
        }
    }
    // In PC control mode this is the sole destination of a block. In continuous send mode the PC
    // gets the text in addition to the manager.
    if ((m_pcControlMode || m_pcContinuousSendMode) && bytes >= 2) {
        post(std::make_unique<from::PcStreamData>(std::move(text)));
    }
    // Failed reads return earlier and are not counted.
    ++m_streamBlocksServed;
}

// Sends the text unchanged and returns false only when the driver call fails. A reply of 0 bytes
// counts as success and leaves the caller's string as it was, so callers pass in an empty one.
// Otherwise the marker byte is removed: 4 bytes received give a reply of 3 characters.
bool AmModule::transact(const std::string& text, std::string& reply) {
    NKDbgPrintfW(L"Sending: %hs\r\n", printableText(text).c_str());
    char buffer[analogModuleBufferSize];
    DWORD bytes = 0;
    if (!anm::writeCommandReadReply(m_analogModule.get(), text.data(),
                                    static_cast<DWORD>(text.size()), buffer, &bytes)) {
        NKDbgPrintfW(L"AmModule write/read failed. Error: %u\r\n", GetLastError());
        return false;
    }
    if (bytes == 0) {
        return true;
    }
    if (!m_pcControlMode && buffer[0] != m_replyMarker) {
        // The reply to an event fetch can itself carry the events marker, which leads back into
        // this method. The depth limit ends that chain when the head keeps signalling.
        if (m_eventFetchDepth < maxEventFetchDepth) {
            ++m_eventFetchDepth;
            // The destructor lowers the depth again on leaving the block, even if the fetch
            // throws.
            struct DepthRestore {
                int& depth;
                ~DepthRestore() { --depth; }
            } restore{m_eventFetchDepth};
            // Runs before the reply is handed back, so a GeResponse is posted ahead of the
            // response to the command that was interrupted. The pending reply is not disturbed,
            // because each call has its own buffer.
            fetchEvents(to::GeCommand());
        } else {
            NKDbgPrintfW(
                L"AmModule: events still signalled after %d nested fetches, marker ignored\r\n",
                maxEventFetchDepth);
        }
    }
    reply.assign(buffer + 1, bytes - 1);
    NKDbgPrintfW(L"Received: %hs\r\n", printableText(reply).c_str());
    return true;
}

// Adds the frame the head expects: a command text of "AB" goes out as "$AB" followed by a line
// feed. Text that must not be framed goes to transact() directly.
bool AmModule::sendCommand(const std::string& commandText, std::string& reply) {
    return transact("$" + commandText + "\n", reply);
}

// Returns 0 with the payload filled by the parser, or a failure code. Only a failed transfer is
// repeated: with two failures and then a success, tries ends at 3 and the reply is parsed; a third
// failure returns noReply. A reply that arrives but is refused gives badReply at once, so a
// command the head did answer is not sent twice.
template <class Build, class Parse, class Payload>
int AmModule::request(Build build, Parse parse, Payload& payload) {
    std::string reply;
    int tries = 0;
    for (;;) {
        ++tries;
        if (sendCommand(build(), reply)) {
            break;
        }
        if (tries >= maxTries) {
            return noReply;
        }
    }
    // The head's complaints about framing are looked for before parsing, so the parser never sees
    // them as data.
    if (reply.find("?NO CR") != std::string::npos ||
        reply.find("?NO DOLLAR") != std::string::npos || !parse(reply, payload)) {
        return badReply;
    }
    if (tries > 1) {
        NKDbgPrintfW(L"looper----------------------------------------: %d\n", tries);
    }
    return 0;
}

// The common path of the command handlers. The guard lives to the end of the method, so streaming
// also stays off during the save. Either the response or a CommunicationFailure is posted, with
// the command's session id so that the requester can match it.
template <class Response, class Build, class Parse, class Save>
void AmModule::exchange(const ToAmModule::Message& command, Build build, Parse parse,
                        Save saveRequest) {
    BusyGuard busy(*this);
    auto response = std::make_unique<Response>();
    // The parser writes straight into the response that will be posted; on failure that object is
    // dropped and the save is skipped.
    int code = request(build, parse, response->payload);
    if (code != 0) {
        auto failure = std::make_unique<from::CommunicationFailure>(code);
        failure->sessionId = command.sessionId;
        post(std::move(failure));
        return;
    }
    response->sessionId = command.sessionId;
    post(std::move(response));
    // The response is already on its way, so the requester does not wait for the save, and
    // commandsDone() stays false until the save is over.
    save(saveRequest);
}

// The save after a setting is best effort: its outcome is neither posted nor retried beyond its
// own tries.
void AmModule::save(const std::optional<DeviceCommand::Hc::Parameters>& parameters) {
    if (parameters) {
        dc::Acknowledgement ignored;
        request([&] { return dc::Hc::command(*parameters); }, dc::Hc::parseReply, ignored);
    }
}

void AmModule::save(const std::optional<DeviceCommand::Ic::Parameters>& parameters) {
    if (parameters) {
        dc::Acknowledgement ignored;
        // The Ic command is built without arguments: here the parameters matter only by being
        // present or absent, while the Hc overload sends theirs.
        request([] { return dc::Ic::command(); }, dc::Ic::parseReply, ignored);
    }
}

// Also called from within other exchanges, with a default command. The GeResponse then carries
// that command's session id, not the one of the command being interrupted.
void AmModule::fetchEvents(const ToAmModule::GeCommand& command) {
    exchange<from::GeResponse>(
        command, [] { return dc::Ge::command(); }, dc::Ge::parseReply);
}

void AmModule::post(std::unique_ptr<FromAmModule::Message> message) {
    m_fromModuleMessageQueue.putMessage(message);
}

// Its result is of no use: a head that cannot switch streaming cannot answer commands either.
void AmModule::setStreaming(bool on) {
    // Leaves m_defaultStreamMode alone, so a temporary switch-off does not lose the wish to
    // stream.
    setDeviceMode(m_analogModule.get(), on ? 1 : 0);
}

void AmModule::handle(const ToAmModule::DnCommand& command) {
    exchange<from::DnResponse>(
        command, [] { return dc::Hrdn::command(); }, dc::Hrdn::parseReply);
}

// The builder holds a reference to the command and may be called up to three times, once per try.
// That works because exchange() has finished with it before it returns.
void AmModule::handle(const ToAmModule::RqCommand& command) {
    exchange<from::RqResponse>(
        command, [&] { return dc::Rq::command(command.value); }, dc::Rq::parseReply);
}

void AmModule::handle(const ToAmModule::CqCommand& command) {
    exchange<from::CqResponse>(
        command, [&] { return dc::Cq::command(command.first, command.second); },
        dc::Cq::parseReply);
}

// The save request comes from Ic here, not from Hc as in most other setting handlers, and this
// selects the matching save() overload.
void AmModule::handle(const ToAmModule::DsCommand& command) {
    exchange<from::DsResponse>(
        command, [&] { return dc::Ds::command(command.value); }, dc::Ds::parseReply,
        dc::Ic::parametersFromFlag(command.value));
}

void AmModule::handle(const ToAmModule::XpCommand& command) {
    exchange<from::XpResponse>(
        command, [&] { return dc::Xp::command(command.argument); }, dc::Xp::parseReply);
}

void AmModule::handle(const ToAmModule::SetAMPower& command) {
    // Streaming is stopped before the power changes in either direction, and switching on does not
    // restart it here.
    setStreaming(false);
    BSP_AnalogModulePowerEnable(command.on ? TRUE : FALSE);
}

// Streaming stays off: the end of the next command handler switches it back on when wanted.
void AmModule::handle(const ToAmModule::PowerOffAndOn&) {
    setStreaming(false);
    BSP_AnalogModulePowerEnable(FALSE);
    // Keeps the head without power for about 10 ms. The worker sleeps too, so stream blocks and
    // further commands wait.
    Sleep(10);
    BSP_AnalogModulePowerEnable(TRUE);
}

void AmModule::handle(const ToAmModule::HcCommand& command) {
    exchange<from::HcResponse>(
        command, [&] { return dc::Hc::command({command.letter}); }, dc::Hc::parseReply);
}

// Sends nothing to the head: it opens the gate in serveStreamBlock() and sets the session id
// stamped on each block passed to the manager. Whether the head streams at all is decided by
// DefaultStreamMode.
void AmModule::handle(const ToAmModule::StartStreamData& command) {
    m_streamSessionId = command.streamSessionId;
    m_streamDataToManager = true;
    NKDbgPrintfW(L"m_streamDataToManager = true;\r\n");
}

void AmModule::handle(const ToAmModule::StopStreamData&) {
    m_streamDataToManager = false;
    NKDbgPrintfW(L"m_streamDataToManager = false;\r\n");
}

void AmModule::handle(const ToAmModule::SoCommand& command) {
    exchange<from::SoResponse>(
        command, [&] { return dc::So::command(command.offset); }, dc::So::parseReply);
}

// While on, markers are ignored in both blocks and replies, so no events are fetched, and stream
// data goes to the PC and not to the manager.
void AmModule::handle(const ToAmModule::PcControlMode& command) {
    m_pcControlMode = command.on;
}

void AmModule::handle(const ToAmModule::PcContinuousSendMode& command) {
    m_pcContinuousSendMode = command.on;
}

void AmModule::handle(const ToAmModule::DefaultStreamMode& command) {
    m_defaultStreamMode = command.on;
    // With a guard alive the head is left alone, as switching now would disturb the command. The
    // outermost guard then applies the new mode: if it changed from off to on, the guard switches
    // streaming on; if from on to off, streaming simply stays off.
    if (m_busyCount == 0) {
        setStreaming(command.on);
    }
}

void AmModule::handle(const ToAmModule::Dc1Command& command) {
    exchange<from::Dc1Response>(
        command, [&] { return dc::Dc::command(command.selector); }, dc::Dc::parseReply);
}

// Shares builder and parser with Dc1Command; the separate response type tells the receiver which
// of the two was asked.
void AmModule::handle(const ToAmModule::Dc0Command& command) {
    exchange<from::Dc0Response>(
        command, [&] { return dc::Dc::command(command.selector); }, dc::Dc::parseReply);
}

void AmModule::handle(const ToAmModule::HrrlCommand& command) {
    exchange<from::HrrlResponse>(
        command, [] { return dc::Hrrl::command(); }, dc::Hrrl::parseReply);
}

void AmModule::handle(const ToAmModule::AdCommand& command) {
    exchange<from::AdResponse>(
        command, [&] { return dc::Ad::command(command.value); }, dc::Ad::parseReply);
}

void AmModule::handle(const ToAmModule::SrCommand& command) {
    exchange<from::SrResponse>(
        command, [] { return dc::Sr::command(); }, dc::Sr::parseReply);
}

void AmModule::handle(const ToAmModule::SaCommand& command) {
    exchange<from::SaResponse>(
        command, [] { return dc::Sa::command(); }, dc::Sa::parseReply);
}

void AmModule::handle(const ToAmModule::RrCommand& command) {
    exchange<from::RrResponse>(
        command, [] { return dc::Rr::command(); }, dc::Rr::parseReply);
}

void AmModule::handle(const ToAmModule::WrCommand& command) {
    exchange<from::WrResponse>(
        command, [&] { return dc::Wr::command(command.value); }, dc::Wr::parseReply);
}

void AmModule::handle(const ToAmModule::GeCommand& command) {
    fetchEvents(command);
}

void AmModule::handle(const ToAmModule::ZsCommand& command) {
    exchange<from::ZsResponse>(
        command, [] { return dc::Zs::command(); }, dc::Zs::parseReply);
}

void AmModule::handle(const ToAmModule::ZqCommand& command) {
    exchange<from::ZqResponse>(
        command, [] { return dc::Zq::command(); }, dc::Zq::parseReply);
}

void AmModule::handle(const ToAmModule::ZeCommand& command) {
    exchange<from::ZeResponse>(
        command, [] { return dc::Ze::command(); }, dc::Ze::parseReply);
}

void AmModule::handle(const ToAmModule::ZaCommand& command) {
    exchange<from::ZaResponse>(
        command, [] { return dc::Za::command(); }, dc::Za::parseReply);
}

// The raw value is converted for the command, while the save decision is taken from the value as
// it came in.
void AmModule::handle(const ToAmModule::BqCommand& command) {
    exchange<from::BqResponse>(
        command, [&] { return dc::Bq::command(dc::QuarnMode(command.value)); }, dc::Bq::parseReply,
        dc::Hc::parametersFromFlag(command.value));
}

void AmModule::handle(const ToAmModule::Bi5Command& command) {
    exchange<from::Bi5Response>(
        command, [] { return dc::Bi5::command(); }, dc::Bi5::parseReply);
}

void AmModule::handle(const ToAmModule::Bi2Command& command) {
    exchange<from::Bi2Response>(
        command, [] { return dc::Bi2::command(); }, dc::Bi2::parseReply);
}

void AmModule::handle(const ToAmModule::SiCommand& command) {
    exchange<from::SiResponse>(
        command, [] { return dc::Si::command(); }, dc::Si::parseReply);
}

void AmModule::handle(const ToAmModule::AqCommand& command) {
    exchange<from::AqResponse>(
        command, [&] { return dc::Aq::command(command.value); }, dc::Aq::parseReply,
        dc::Hc::parametersFromFlag(command.value));
}

void AmModule::handle(const ToAmModule::AAPcCommand& command) {
    exchange<from::AAPcResponse>(
        command, [&] { return dc::AAPc::command(command.value); }, dc::AAPc::parseReply,
        dc::Hc::parametersFromFlag(command.value));
}

void AmModule::handle(const ToAmModule::GuCommand& command) {
    exchange<from::GuResponse>(
        command, [] { return dc::Gu::command(); }, dc::Gu::parseReply);
}

// Saved through Ic, like DsCommand.
void AmModule::handle(const ToAmModule::MaCommand& command) {
    exchange<from::MaResponse>(
        command, [&] { return dc::Ma::command(command.value); }, dc::Ma::parseReply,
        dc::Ic::parametersFromFlag(command.value));
}

// Saved after every successful setting, whatever the two values are. If the setting itself fails,
// no save is sent.
void AmModule::handle(const ToAmModule::WdCommand& command) {
    exchange<from::WdResponse>(
        command, [&] { return dc::Wd::command(command.first, command.second); }, dc::Wd::parseReply,
        saveSettingAlways());
}

void AmModule::handle(const ToAmModule::WeCommand& command) {
    exchange<from::WeResponse>(
        command, [&] { return dc::We::command(command.value); }, dc::We::parseReply,
        saveSettingAlways());
}

void AmModule::handle(const ToAmModule::EpCommand& command) {
    exchange<from::EpResponse>(
        command, [&] { return dc::Ep::command(command.value); }, dc::Ep::parseReply,
        dc::Hc::parametersFromFlag(command.value));
}

void AmModule::handle(const ToAmModule::WlCommand& command) {
    exchange<from::WlResponse>(
        command, [&] { return dc::Wl::command(command.value); }, dc::Wl::parseReply,
        saveSettingAlways());
}

void AmModule::handle(const ToAmModule::WiCommand& command) {
    exchange<from::WiResponse>(
        command, [&] { return dc::Wi::command(command.value); }, dc::Wi::parseReply,
        saveSettingAlways());
}

void AmModule::handle(const ToAmModule::WnCommand& command) {
    exchange<from::WnResponse>(
        command, [&] { return dc::Wn::command(command.value); }, dc::Wn::parseReply,
        saveSettingAlways());
}

void AmModule::handle(const ToAmModule::AwCommand& command) {
    exchange<from::AwResponse>(
        command, [] { return dc::Aw::command(); }, dc::Aw::parseReply);
}

void AmModule::handle(const ToAmModule::UtCommand& command) {
    exchange<from::UtResponse>(
        command, [&] { return dc::Ut::command(command.value); }, dc::Ut::parseReply,
        dc::Hc::parametersFromFlag(command.value));
}

void AmModule::handle(const ToAmModule::PlCommand& command) {
    exchange<from::PlResponse>(
        command, [&] { return dc::Pl::command(command.value); }, dc::Pl::parseReply,
        dc::Hc::parametersFromFlag(command.value));
}

void AmModule::handle(const ToAmModule::DqCommand& command) {
    exchange<from::DqResponse>(
        command, [&] { return dc::Dq::command(command.value); }, dc::Dq::parseReply,
        dc::Hc::parametersFromFlag(command.value));
}

void AmModule::handle(const ToAmModule::EtCommand& command) {
    exchange<from::EtResponse>(
        command, [&] { return dc::Et::command(command.value); }, dc::Et::parseReply,
        dc::Hc::parametersFromFlag(command.value));
}

void AmModule::handle(const ToAmModule::FqCommand& command) {
    exchange<from::FqResponse>(
        command, [&] { return dc::Fq::command(command.value); }, dc::Fq::parseReply,
        dc::Hc::parametersFromFlag(command.value));
}

void AmModule::handle(const ToAmModule::ArCommand& command) {
    exchange<from::ArResponse>(
        command, [] { return dc::Ar::command(); }, dc::Ar::parseReply);
}

// Sends a value but names no save request, unlike FqCommand.
void AmModule::handle(const ToAmModule::TsCommand& command) {
    exchange<from::TsResponse>(
        command, [&] { return dc::Ts::command(command.value); }, dc::Ts::parseReply);
}

void AmModule::handle(const ToAmModule::EvCommand& command) {
    exchange<from::EvResponse>(
        command, [&] { return dc::Ev::command(command.value); }, dc::Ev::parseReply);
}

// The save request is derived from the kind of mode, not from a flag as in the other handlers that
// take a single value.
void AmModule::handle(const ToAmModule::MmCommand& command) {
    exchange<from::MmResponse>(
        command, [&] { return dc::Mm::command(dc::MeasuringMode(command.value)); },
        dc::Mm::parseReply, dc::Hc::parametersFromKind(command.value));
}

void AmModule::handle(const ToAmModule::VhCommand& command) {
    exchange<from::VhResponse>(
        command, [] { return dc::Vh::command(); }, dc::Vh::parseReply);
}

void AmModule::handle(const ToAmModule::HtCommand& command) {
    exchange<from::HtResponse>(
        command, [] { return dc::Ht::command(); }, dc::Ht::parseReply);
}

void AmModule::handle(const ToAmModule::HiCommand& command) {
    exchange<from::HiResponse>(
        command, [] { return dc::Hi::command(); }, dc::Hi::parseReply);
}

void AmModule::handle(const ToAmModule::IiCommand& command) {
    exchange<from::IiResponse>(
        command, [] { return dc::Ii::command(); }, dc::Ii::parseReply);
}

void AmModule::handle(const ToAmModule::VeCommand& command) {
    exchange<from::VeResponse>(
        command, [] { return dc::Ve::command(); }, dc::Ve::parseReply);
}

// Host text and the firmware loader's steps go to the head byte for byte: no framing, one try,
// no check of the reply.
void AmModule::handle(const ToAmModule::PassThroughCommand& command) {
    // This path bypasses exchange(), so it needs its own guard to keep streaming off during the
    // transfer.
    BusyGuard busy(*this);
    std::string reply;
    // Outside PC control mode an events marker in the reply still leads to a fetch, so a
    // GeResponse can precede the answer. The marker byte itself is not part of the text returned.
    if (transact(command.text, reply)) {
        NKDbgPrintfW(L"->PassThrough command + response:%hs %hs\r\n",
                     printableText(command.text).c_str(), printableText(reply).c_str());
        // The reply is moved away here, so it has to be logged before this point.
        auto response = std::make_unique<from::PassThroughResponse>(std::move(reply));
        response->sessionId = command.sessionId;
        // The port is handed back in the success and the failure message alike, so the receiver
        // knows where the answer belongs.
        response->port = command.port;
        post(std::move(response));
        return;
    }
    NKDbgPrintfW(L"PassThrough command %hs failed: GetLastError: %u\r\n",
                 printableText(command.text).c_str(), GetLastError());
    // Has its own failure type because the port must travel with it; no failure code is given, as
    // a failed transfer is the one case reported here.
    auto failure = std::make_unique<from::PassThroughCommunicationFailure>();
    failure->sessionId = command.sessionId;
    failure->port = command.port;
    post(std::move(failure));
}
