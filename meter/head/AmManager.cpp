/*
 * Turns the meter's operations into command messages for the head thread and passes that thread's
 * messages to their handlers. The send functions stamp each command with its session and drop it
 * while m_enabled is false; processMessage drops messages of sessions that are no longer current.
 * No call waits for the head, so queries answer from what earlier replies left, the range and mode
 * ones from the published half of m_settings. The constructor begins the identification and
 * restartHead begins it afresh.
 */
#include "meter/head/AmManager.h"

#include "meter/core/FatalCheck.h"
#include "meter/core/PrintableText.h"
#include "meter/core/TextConversion.h"
#include "meter/head/AmManagerParts.h"
#include "platform/kernel/Debug.h"

namespace to = ToAmModule;

namespace {

// The analog output's full-scale volts of options 0 to 3; any other option asks for 1 V.
constexpr int analogOutputOptions[] = {1, 2, 5, 10};

}  // namespace

AmManager::AmManager(AmManagerEventInterface& events)
    : m_eventInterface(events),
      m_settings(std::make_unique<Settings>(*this)),
      m_factors(std::make_unique<Factors>(*this)),
      m_streamParser([this](const HeadSample& sample) { m_eventInterface.newSample(sample); },
                     [this](const HeadPulse& pulse) {
                         m_eventInterface.newPulse(m_exposureCarry.carry(pulse));
                     }),
      m_identificationWatch(events, {[this] {
                                         if (!m_pcControlMode)
                                             askVersion();
                                     },
                                     [this] { goOnWithoutHead(); }}) {
    sendInNewSession(std::make_unique<to::DnCommand>());
    askVersion();
    m_identificationWatch.start();
}

// The members go in reverse order: the settings and the upgrade before the head module, which
// stops the head thread last.
AmManager::~AmManager() = default;

HANDLE AmManager::queueHandle() const {
    return m_amModule.fromModuleQueueHandle();
}

void AmManager::processMessage() {
    std::unique_ptr<FromAmModule::Message> message = m_amModule.getMessage();
    if (!message) {
        return;
    }
    std::int32_t session = message->sessionId;
    // With command session 7 and stream session -2, messages of 7, -2 and 0 pass, while those of 6
    // and -1 are late and are dropped.
    if (session != 0 && session != m_sessionId && session != m_streamSessionId) {
        NKDbgPrintfW(L"---------------------------------message->sessionId: %d\r\n", session);
        return;
    }
    if (session == m_sessionId) {
        m_identificationWatch.headAnswered();
    }
    message->accept(*this);
}

void AmManager::send(std::unique_ptr<ToAmModule::Message> command) {
    if (!m_enabled) {
        return;
    }
    command->sessionId = m_sessionId;
    m_amModule.sendMessage(std::move(command));
}

// A new session retires every reply still owed to the commands sent before.
void AmManager::sendInNewSession(std::unique_ptr<ToAmModule::Message> command) {
    ++m_sessionId;
    send(std::move(command));
}

void AmManager::sendAlertInNewSession(std::unique_ptr<ToAmModule::Message> command) {
    // Raised before the check of m_enabled, as in sendInNewSession, so replies still owed are
    // retired even when the command itself is discarded.
    ++m_sessionId;
    if (!m_enabled) {
        return;
    }
    command->sessionId = m_sessionId;
    m_amModule.sendAlertMessage(std::move(command));
}

void AmManager::writeFactor(const FactorWrite& write, bool save) {
    send(write.command());
    if (!save) {
        m_trialFactors.tried(write);
        return;
    }
    m_trialFactors.saved(write.saveLetter);
    sendCommand<to::HcCommand>(write.saveLetter);
    // send stamps m_sessionId without changing it, so this is the session HC was sent in.
    m_factorSaveSession = m_sessionId;
}

void AmManager::sendPassThrough(std::unique_ptr<ToAmModule::Message> command, std::int32_t port) {
    if (!m_enabled) {
        return;
    }
    // Session 0 always gets through processMessage, so a new command session does not retire a
    // pass-through reply.
    command->sessionId = 0;
    command->port = port;
    m_amModule.sendMessage(std::move(command));
}

void AmManager::restartHead() {
    // Must come before the commands below: while m_enabled is false, send would discard them.
    m_enabled = true;
    m_settingsReady = false;
    m_streamStopped = false;
    m_rangeChangePending = false;
    m_upgradeRunning = false;
    m_instrumentCalibrationDate.reset();
    m_instrumentCalibrationDueDate.reset();
    m_sensorCalibrationDate.reset();
    m_sensorCalibrationDueDate.reset();
    // -1 stands for no range reported, which makes rangeInUseText fall back on range number 0 on
    // AUTO.
    m_currentRange = -1;
    m_pendingRange = -1;
    m_headVersion = 0;
    m_published = HeadSettings{};
    m_calibrationFactors = CalibrationFactors{};
    m_collected = HeadSettings{};
    m_pfpPulseLength = 0;
    m_lowFreqPowerCycle = 0;
    m_trialFactors.clear();
    m_givingBack = false;
    m_modeToGiveBack.reset();
    askVersion();
    sendCommand<to::PcContinuousSendMode>(false);
    m_identificationWatch.start();
}

void AmManager::powerOffAndOn() {
    sendAlertInNewSession(std::make_unique<to::PowerOffAndOn>());
}

void AmManager::setHeadPower(bool on) {
    sendAlertInNewSession(std::make_unique<to::SetAMPower>(on));
    if (on) {
        takeUpPoweredHead();
    }
}

void AmManager::setPcControlMode(bool on) {
    // The default stream is switched the opposite way to host control, hence the inverted value
    // below. The flag also keeps the identification watch from asking for the version.
    m_pcControlMode = on;
    sendCommand<to::PcControlMode>(on);
    sendCommand<to::DefaultStreamMode>(!on);
}

void AmManager::setDefaultStreamMode(bool on) {
    sendCommand<to::DefaultStreamMode>(on);
}

void AmManager::setPcContinuousSendMode(bool on) {
    sendCommand<to::PcContinuousSendMode>(on);
}

void AmManager::SendPcMessageToAnalogModule(const std::string& text, std::int32_t port) {
    // A firmware block holds arbitrary bytes, so the trace goes through printableText while the
    // command gets the text as it is.
    NKDbgPrintfW(L"SendPcMessageToAnalogModule '%hs'\r\n", printableText(text).c_str());
    sendPassThrough(std::make_unique<to::PassThroughCommand>(text), port);
}

void AmManager::startStream(bool withTimeStamps) {
    m_exposureCarry.measurementStarted(measuringMode());
    m_streamStopped = false;
    m_streamTimeStamps = withTimeStamps;
    sendCommand<to::EvCommand>(1);
    if (withTimeStamps) {
        sendCommand<to::TsCommand>(2);
    }
    // Two sessions are at work: the command is stamped with m_sessionId, while the stream session
    // travels as its argument and is the one processMessage expects on the data.
    sendCommand<to::StartStreamData>(m_streamSessionId);
    m_streamClock = StreamClock{};
}

// Stream data of the stopped session that is still queued is dropped on arrival.
void AmManager::stopStream() {
    // The first stop turns -1 into -2, which the next startStream hands to the head; changing it
    // here and not there retires the old data from the stop on.
    --m_streamSessionId;
    m_streamStopped = true;
    m_streamTimeStamps.reset();
    m_resumeStream = false;
    sendCommand<to::StopStreamData>();
    sendCommand<to::EvCommand>(2);
    sendCommand<to::TsCommand>(1);
}

// The three exposure calls tell m_exposureCarry before they send XP, because the pulses reported
// to the meter pass through it and have to follow the head's run.
void AmManager::exposureRun() {
    m_exposureCarry.setRunning(true);
    sendCommand<to::XpCommand>("R");
}

void AmManager::exposurePause() {
    m_exposureCarry.setRunning(false);
    sendCommand<to::XpCommand>("P");
}

void AmManager::exposureInit() {
    m_exposureCarry.cleared();
    sendCommand<to::XpCommand>("I");
}

void AmManager::setOffset(double offset) {
    sendCommand<to::SoCommand>(offset);
}

void AmManager::clearOffset() {
    sendCommand<to::SoCommand>(0.0);
}

void AmManager::startZeroing() {
    // send would drop ZE by itself, but the status would still be set to in progress, with no
    // reply to come that could end it.
    if (!m_enabled) {
        return;
    }
    sendCommand<to::ZeCommand>();
    // The zeroing runs from now on, whatever the last status reply said: a status poll that comes
    // before the head's answer to ZE must not report the previous run's outcome (or the initial
    // "not started") for the run that has just begun.
    m_zeroingStatus = DeviceCommand::zeroInProgress;
}

void AmManager::abortZeroing() {
    sendCommand<to::ZaCommand>();
}

void AmManager::saveZeroing() {
    sendCommand<to::ZsCommand>();
}

// Does not wait for the answer to ZQ, which arrives through processMessage; a caller sees a new
// state at a later poll at the earliest.
DeviceCommand::ZeroingStatus AmManager::queryZeroingStatus() {
    sendCommand<to::ZqCommand>();
    return m_zeroingStatus;
}

void AmManager::requestDiagnostics(int wrValue, int adChannel) {
    sendCommand<to::WrCommand>(wrValue);
    sendCommand<to::SaCommand>();
    sendCommand<to::SrCommand>();
    sendCommand<to::AdCommand>(adChannel);
}

void AmManager::setPfpPulseLength(int pulseLength) {
    sendCommand<to::EpCommand>(pulseLength);
}

void AmManager::setLowFreqPowerCycle(int microseconds) {
    sendCommand<to::AAPcCommand>(microseconds);
}

bool AmManager::isPowerHead() const {
    return (m_headType >= 2 && m_headType <= 8) || m_headType == 11;
}

bool AmManager::isEnergyHead() const {
    return m_headType == 0 || m_headType == 9 || m_headType == 10 || m_headType == 12;
}

std::wstring AmManager::headName() const {
    return widen(m_headInfo.name);
}

std::wstring AmManager::headSerialNumber() const {
    return widen(m_headInfo.serialNumber);
}

std::wstring AmManager::units() const {
    return widen(m_units);
}

int AmManager::analogOutputVolts(std::int32_t index) {
    return index >= 0 && index < 4 ? analogOutputOptions[index] : 1;
}

int AmManager::currentModeOf(const MeasuringModeSetting& setting) const {
    const std::vector<std::int32_t>& modes = setting.modes();
    std::int32_t index = setting.currentIndex();
    // The index counts in the head's list and is not the mode itself: modes {3, 4, 14} with index
    // 2 give 14. An index outside the list, or an empty list, gives 1.
    if (index < 0 || static_cast<std::size_t>(index) >= modes.size()) {
        return 1;
    }
    return modes[static_cast<std::size_t>(index)];
}

int AmManager::measuringMode() const {
    return currentModeOf(m_settings->mode.published);
}

int AmManager::readingKind() const {
    // Type 11 is a power head outside 2 to 8, so it has to be taken before the check below.
    if (m_headType == 11) {
        return 2;
    }
    if (m_headType < 2 || m_headType > 8) {
        reportFailure("Invalid head type", "AmManager.cpp", __LINE__);
    }
    int mode = m_published.mode != nullptr ? currentModeOf(*m_published.mode) : 1;
    // Mode 14 gives 0 on types 2 and 3 but 1 on a type such as 5.
    if (mode == 3 || (mode == 14 && (m_headType == 2 || m_headType == 3))) {
        return 0;
    }
    return 1;
}

int AmManager::averageValue() const {
    return m_published.average != nullptr ? m_settings->average.published.period() : 0;
}

// A range number is the list index plus the offset, which is negative when special entries come
// before range 0: with offset -1, index 0 is number -1 and index 1 is number 0.
bool AmManager::isRangeNumberMinus2() const {
    const RangeSet& range = m_settings->range.published;
    return range.currentIndex() + range.offset() == -2;
}

bool AmManager::isRangeNumberMinus1() const {
    const RangeSet& range = m_settings->range.published;
    return range.currentIndex() + range.offset() == -1;
}

bool AmManager::isRangeOffsetNegative() const {
    return m_settings->range.published.offset() < 0;
}

NumberWithUnit AmManager::rangeText() const {
    // Number 0 sits at index -offset, so offset -2 gives index 2.
    return rangeEntry(-m_settings->range.published.offset());
}

NumberWithUnit AmManager::lastRangeText() const {
    return rangeEntry(static_cast<std::int32_t>(m_settings->range.published.values().size()) - 1);
}

NumberWithUnit AmManager::rangeInUseText() const {
    const RangeSet& range = m_settings->range.published;
    if (!isRangeNumberMinus1()) {
        return rangeEntry(range.currentIndex());
    }
    // The head reports a range number and the list needs an index: number 2 with offset -1 is
    // index 3. A number beyond the list is treated like none reported.
    const std::int32_t inUse = m_currentRange - range.offset();
    const bool reported =
        m_currentRange >= 0 && static_cast<std::size_t>(inUse) < range.values().size();
    return reported ? rangeEntry(inUse) : rangeText();
}

NumberWithUnit AmManager::rangeEntry(std::int32_t listIndex) const {
    const std::vector<std::wstring>& values = m_settings->range.published.values();
    if (listIndex < 0 || static_cast<std::size_t>(listIndex) >= values.size()) {
        return {0.0, {}};
    }
    return parseNumberWithPrefix(values[static_cast<std::size_t>(listIndex)]);
}
