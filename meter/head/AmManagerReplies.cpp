// What the measurement manager does with each message of the head thread, and the sequences the
// replies drive: the version check and upgrade decision, the identification of a head, the
// collection and publication of its settings, and the head's change events.

#include <utility>

#include <boost/format.hpp>

#include "meter/core/SensorTypeNames.h"
#include "meter/core/StringManager.h"
#include "meter/core/TextConversion.h"
#include "meter/core/ZeroingStatusNames.h"
#include "meter/head/AmManager.h"
#include "meter/head/AmManagerParts.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Format.h"

namespace from = FromAmModule;
namespace to = ToAmModule;
using platform::kernel::formatW;

namespace {

constexpr UINT lowText = 10102;
constexpr UINT mediumText = 10103;
constexpr UINT highText = 10101;
constexpr UINT spectralRangeText = 10097;
constexpr UINT invalidWavelengthText = 10042;

// Failed upgrade runs after which the head is left alone.
constexpr int maxUpgradeAttempts = 3;

const wchar_t* sensorTypeName(int type) {
    return type >= 0 && type < 13 ? SensorTypeNames[type] : L"";
}

// Prints `format` with the index and the option text at it; nothing when there is no such option.
void printOption(const wchar_t* format, const std::vector<std::wstring>& options, int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < options.size()) {
        NKDbgPrintfW(format, index, options[static_cast<std::size_t>(index)].c_str());
    }
}

void printOption(const wchar_t* format, const Setting& setting) {
    printOption(format, setting.values(), setting.currentIndex());
}

bool energyLikeMode(int mode) {
    return mode == 3 || mode == 14;
}

}  // namespace

void AmManager::decideUpgrade() {
    m_upgrade.Init(*this);
    if (m_upgrade.notNeeded(m_downloadMode, m_headLinkVersion)) {
        continueWithoutUpgrade();
        return;
    }
    // A head left alone with a firmware error, or busy with its upgrade, is not watched. The meter
    // goes on without a head the upgrades gave up on, so that the screens move on from start-up
    // and say why, as for a head stuck in its loader.
    if (upgradesGivenUp()) {
        m_identificationWatch.stop();
        m_eventInterface.firmwareError();
        goOnWithoutHead();
        return;
    }
    m_upgradeRunning = true;
    setPcControlMode(true);
    switch (m_upgrade.startProgram()) {
        case AM_Upgrade::Start::running:
            m_identificationWatch.stop();
            m_eventInterface.firmwareUpgradeStarted();
            break;
        case AM_Upgrade::Start::loadFailed:
            upgradeNotStarted(true);
            break;
        case AM_Upgrade::Start::notNeeded:
            upgradeNotStarted(false);
            break;
    }
}

// An upgrade that did not start leaves the head link as it found it.
void AmManager::upgradeNotStarted(bool loadFailed) {
    m_upgradeRunning = false;
    setPcControlMode(false);
    if (loadFailed) {
        m_eventInterface.firmwareError();
    }
    continueWithoutUpgrade();
}

bool AmManager::upgradesGivenUp() const {
    return m_upgradeAttempts >= maxUpgradeAttempts;
}

void AmManager::continueWithoutUpgrade() {
    sendCommand<to::EvCommand>(2);
    sendCommand<to::RrCommand>();
    sendCommand<to::HrrlCommand>();
    identifyHead();
}

// The head comes up afresh and answers VE again, which decides on the next run.
void AmManager::upgradeFailed() {
    ++m_upgradeAttempts;
    m_upgradeRunning = false;
    setPcControlMode(false);
    powerOffAndOn();
    askVersion();
    m_identificationWatch.start();
}

void AmManager::upgradeCompleted() {
    m_upgradeRunning = false;
    setPcControlMode(false);
    m_eventInterface.sensorChanged();
}

void AmManager::askVersion() {
    sendInNewSession(std::make_unique<to::VeCommand>());
    m_versionSession = m_sessionId;
}

// What the screens see of a meter without a head: no sensor, nothing published.
void AmManager::goOnWithoutHead() {
    NKDbgPrintfW(L"head not identified: going on without it\r\n");
    m_resumeStream = false;
    m_headInfo = HeadInfo{};
    m_headType = m_headInfo.type;
    clearCollected();
    publishSettings();
}

// A head that was switched off forgot what it keeps only while it runs, among it the readings and
// time stamps a measurement asked for, a measuring mode it was not told to store and the factors
// on trial; another head may even have been put in its place. Under the host's control the host
// takes the head up itself, and a head whose sensor changed waits for the restart of the head
// link.
void AmManager::takeUpPoweredHead() {
    if (m_pcControlMode || !m_enabled) {
        return;
    }
    NKDbgPrintfW(L"head switched on: identifying it\r\n");
    m_givingBack = true;
    m_resumeStream = m_streamTimeStamps.has_value();
    if (m_resumeStream) {
        // An exposure carries over the figures the screens last got. Lines the head sent before
        // its power went that the meter has not handled yet would count twice: they are dropped,
        // and the stream is given back under a session of its own.
        --m_streamSessionId;
        m_exposureCarry.headRestarted();
        // A second cycle before the first take-up ended keeps the mode the meter measured in.
        if (m_published.mode != nullptr && !m_modeToGiveBack) {
            m_modeToGiveBack = currentModeOf(*m_published.mode);
        }
    }
    askVersion();
    m_identificationWatch.start();
}

// The mode goes first, so that the settings read after it are those of the mode; a head that does
// not offer it keeps its own. The head raises a setting change for it, which the meter, reading
// the settings anyway, passes over.
void AmManager::giveBackWhatThePowerCycleTook() {
    if (!std::exchange(m_givingBack, false)) {
        return;
    }
    if (m_modeToGiveBack) {
        sendCommand<to::MmCommand>(*std::exchange(m_modeToGiveBack, std::nullopt));
    }
    for (std::unique_ptr<ToAmModule::Message>& write : m_trialFactors.rewrites()) {
        send(std::move(write));
    }
}

void AmManager::takeUpReturnedHead() {
    NKDbgPrintfW(L"head answers again\r\n");
    m_settingsReady = false;
    m_enabled = false;
    m_eventInterface.sensorChanged();
}

void AmManager::identifyHead() {
    sendCommand<to::IiCommand>();
    sendCommand<to::MaCommand>(0);
    sendCommand<to::DsCommand>(0);
    sendCommand<to::ZqCommand>();
    sendCommand<to::Dc0Command>();
    sendCommand<to::Dc1Command>();
    sendCommand<to::HiCommand>();
    sendCommand<to::HtCommand>();
}

// The AR reply, queued last, collects the range and publishes.
void AmManager::refreshSettings() {
    m_pendingRange = -1;
    m_settingsReady = false;
    clearCollected();
    giveBackWhatThePowerCycleTook();
    sendCommand<to::RqCommand>(0);
    sendCommand<to::CqCommand>(0, 0);
    sendCommand<to::MmCommand>(0);
    sendCommand<to::GuCommand>();
    sendCommand<to::SiCommand>();
    sendCommand<to::MaCommand>(0);
    sendCommand<to::DsCommand>(0);
    sendCommand<to::AwCommand>();
    sendCommand<to::AqCommand>(0);
    const std::string& code = m_headInfo.typeCode;
    if (code == "SI") {
        sendCommand<to::FqCommand>(0);
        sendCommand<to::AAPcCommand>(0);
    } else if (code == "TH") {
        sendCommand<to::EtCommand>(0);
        sendCommand<to::EpCommand>(0);
    } else if (code == "PY") {
        sendCommand<to::UtCommand>(0);
        sendCommand<to::DqCommand>(0);
        sendCommand<to::PlCommand>(0);
    }
    sendCommand<to::ArCommand>();
}

void AmManager::clearCollected() {
    m_collected = HeadSettings{};
}

// What was collected since the last publication becomes what the screens see; a kind that was not
// collected is no longer published, except the mode while the stream is stopped. The factors
// follow the published head before the mediator hears of the change, so that it reads both
// together.
void AmManager::publishSettings() {
    MeasuringModeSetting* keptMode = m_streamStopped ? m_published.mode : nullptr;
    m_published = HeadSettings{};
    m_published.mode = keptMode;
    Settings& settings = *m_settings;
    settings.mode.publish(m_collected.mode, m_published.mode);
    settings.range.publish(m_collected.range, m_published.range);
    settings.threshold.publish(m_collected.threshold, m_published.threshold);
    if (m_collected.wavelength != nullptr) {
        m_wavelengthSetting = std::move(m_newWavelengthSetting);
        m_published.wavelength = m_wavelengthSetting.get();
    }
    settings.filter.publish(m_collected.filter, m_published.filter);
    settings.pulseLength.publish(m_collected.pulseLength, m_published.pulseLength);
    settings.diffuser.publish(m_collected.diffuser, m_published.diffuser);
    settings.pyroThreshold.publish(m_collected.pyroThreshold, m_published.pyroThreshold);
    settings.lineFrequency.publish(m_collected.lineFrequency, m_published.lineFrequency);
    settings.analogOutput.publish(m_collected.analogOutput, m_published.analogOutput);
    settings.average.publish(m_collected.average, m_published.average);
    clearCollected();
    // A head published without its settings read (no sensor, or not a power head) measures nothing
    // to give back to.
    m_givingBack = false;
    m_modeToGiveBack.reset();
    m_currentRange = m_pendingRange;
    m_pendingRange = -1;
    m_settingsReady = true;
    m_identificationWatch.identified();
    updateCalibrationFactors();
    // Before the mediator hears of the head: a screen that leaves for another mode stops this
    // stream and starts its own.
    if (std::exchange(m_resumeStream, false)) {
        // An exposure or dose that was adding up goes on adding on the head, when the head is
        // back in a mode that adds up.
        startStream(*m_streamTimeStamps);
        if (m_exposureCarry.running()) {
            exposureRun();
        }
    }
    m_eventInterface.headSettingsChanged();
}

// A head with no wavelength setting at all counts as one without an editor.
void AmManager::updateCalibrationFactors() {
    m_calibrationFactors = CalibrationFactors{};
    bool noEditor =
        m_published.wavelength == nullptr || m_published.wavelength->editor() == nullptr;
    Factors& factors = *m_factors;
    CalibrationFactors& offered = m_calibrationFactors;
    if (m_headType >= 2 && m_headType <= 4) {
        offered.thermoOverall = &factors.thermoOverall;
        offered.powerWithLaser = noEditor ? &factors.powerWithLaser : nullptr;
        offered.energy = m_headInfo.energyCapable ? &factors.energy : nullptr;
        offered.response = &factors.response;
    } else if (m_headType >= 5 && m_headType <= 8) {
        offered.photoOverall = &factors.photoOverall;
    } else if (m_headType == 11) {
        offered.pyroOverall = &factors.pyroOverall;
        offered.energyWithLaser = noEditor ? &factors.energyWithLaser : nullptr;
    }
}

void AmManager::handle(FromAmModule::DnResponse&) {}

void AmManager::handle(FromAmModule::RqResponse& message) {
    m_responseFactor = message.payload;
    std::wstring text =
        m_responseFactor ? formatW(L"%f", *m_responseFactor) : L"No response factor!";
    NKDbgPrintfW(L"response factors: %s \r\n", text.c_str());
}

void AmManager::handle(FromAmModule::CqResponse& message) {
    m_calibrationValues = message.payload;
    const DeviceCommand::Cq::Reply& values = m_calibrationValues;
    std::wstring text = formatW(L"%f %f %f %.10f", values.overall, values.laser.value_or(0.0),
                                values.third.value_or(0.0), values.fourth.value_or(0.0));
    NKDbgPrintfW(L"calib factors:overall: %s \r\n", text.c_str());
}

void AmManager::handle(FromAmModule::DsResponse& message) {
    m_settings->analogOutput.collect(message.payload, m_collected.analogOutput);
}

void AmManager::handle(FromAmModule::XpResponse&) {
    NKDbgPrintfW(L"exposure response\r\n");
}

void AmManager::handle(FromAmModule::HcResponse& message) {
    NKDbgPrintfW(L"head saved! \r\n");
    if (message.sessionId == m_factorSaveSession) {
        m_factorSaveSession = 0;
    }
}

void AmManager::handle(FromAmModule::SoResponse&) {
    NKDbgPrintfW(L"offset set! \r\n");
}

void AmManager::handle(FromAmModule::Dc1Response& message) {
    m_sensorCalibrationDate = message.payload.first;
    m_sensorCalibrationDueDate = message.payload.second;
}

void AmManager::handle(FromAmModule::Dc0Response& message) {
    m_instrumentCalibrationDate = message.payload.first;
    m_instrumentCalibrationDueDate = message.payload.second;
}

void AmManager::handle(FromAmModule::HrrlResponse& message) {
    m_hrrlReply.text = message.payload;
    m_hrrlReply.headLinkVersion = m_headLinkVersion;
    NKDbgPrintfW(L"HrrlResponse: %s\r\n", widen(m_hrrlReply.text).c_str());
}

void AmManager::handle(FromAmModule::AdResponse& message) {
    m_diagnostics.ad = message.payload;
    NKDbgPrintfW(L"AdResponse: %d\r\n", m_diagnostics.ad);
    m_eventInterface.diagnosticValuesReceived();
}

void AmManager::handle(FromAmModule::SrResponse& message) {
    m_diagnostics.sr = message.payload;
    NKDbgPrintfW(L"SrResponse: %d\r\n", m_diagnostics.sr);
}

void AmManager::handle(FromAmModule::SaResponse& message) {
    m_diagnostics.sa = message.payload;
    NKDbgPrintfW(L"SaResponse: %s \r\n", formatW(L"%g", m_diagnostics.sa).c_str());
}

void AmManager::handle(FromAmModule::RrResponse& message) {
    m_hrrlReply.registerValue = message.payload;
    NKDbgPrintfW(L"RrResponse: \r\n");
}

void AmManager::handle(FromAmModule::WrResponse&) {
    NKDbgPrintfW(L"WrResponse: \r\n");
}

// A sensor change overrides the other events: the head is taken up afresh from restartHead, and
// until then nothing is sent.
void AmManager::handle(FromAmModule::GeResponse& message) {
    const DeviceCommand::Ge::Reply& events = message.payload;
    if (events.sensorChanged) {
        m_identificationWatch.stop();
        m_settingsReady = false;
        m_enabled = false;
        NKDbgPrintfW(L"sensor changed\r\n");
        m_eventInterface.sensorChanged();
        return;
    }
    if (m_settingsReady && events.settingChanged) {
        NKDbgPrintfW(L"setting changed\r\n");
        if (isPowerHead()) {
            refreshSettings();
        } else {
            identifyHead();
        }
    }
    if (events.filterChanged) {
        NKDbgPrintfW(L"filter changed\r\n");
        m_eventInterface.filterChanged();
    }
    if (m_settingsReady && events.rangeChanged) {
        NKDbgPrintfW(L"range changed\r\n");
        m_rangeChangePending = true;
        sendCommand<to::GuCommand>();
    }
}

void AmManager::handle(FromAmModule::ZsResponse&) {
    NKDbgPrintfW(L"Zeroing saved\r\n");
}

void AmManager::handle(FromAmModule::ZqResponse& message) {
    m_zeroingStatus = message.payload;
    NKDbgPrintfW(L"Zeroing Status: %hs\r\n", ZeroingStatusNames[m_zeroingStatus]);
}

void AmManager::handle(FromAmModule::ZeResponse&) {
    m_zeroingStatus = DeviceCommand::zeroInProgress;
    NKDbgPrintfW(L"Zeroing started\r\n");
}

void AmManager::handle(FromAmModule::ZaResponse&) {
    m_zeroingStatus = DeviceCommand::zeroAborted;
    NKDbgPrintfW(L"Zeroing aborted\r\n");
}

void AmManager::handle(FromAmModule::BqResponse& message) {
    m_quarnMode = message.payload;
    int index = m_quarnMode.currentIndex;
    if (index >= 0 && static_cast<std::size_t>(index) < m_quarnMode.options.size()) {
        NKDbgPrintfW(L"Quarn mode: %s \r\n",
                     m_quarnMode.options[static_cast<std::size_t>(index)].c_str());
    }
}

void AmManager::handle(FromAmModule::Bi5Response& message) {
    m_positionDistances = {message.payload.first, message.payload.second};
    NKDbgPrintfW(L"RV distances: %s \r\n",
                 formatW(L"%f %f", m_positionDistances.first, m_positionDistances.second).c_str());
}

void AmManager::handle(FromAmModule::Bi2Response& message) {
    m_positionEnabled = message.payload.positionEnabled;
    m_sizeEnabled = message.payload.sizeEnabled;
    NKDbgPrintfW(L"RV position: %s, size: %hs \r\n", m_positionEnabled ? L"enabled" : L"disabled",
                 m_sizeEnabled ? "enabled" : "disabled");
}

void AmManager::handle(FromAmModule::SiResponse& message) {
    m_units = message.payload;
    NKDbgPrintfW(L"units: %hs \r\n", m_units.c_str());
}

// A thermopile averages nothing while it measures energy.
void AmManager::handle(FromAmModule::AqResponse& message) {
    if (m_headInfo.typeCode == "TH" && energyLikeMode(m_currentMode)) {
        return;
    }
    printOption(L"average: %d %s\r\n",
                m_settings->average.collect(message.payload, m_collected.average));
}

void AmManager::handle(FromAmModule::AAPcResponse& message) {
    m_lowFreqPowerCycle = message.payload;
    NKDbgPrintfW(L"Low Freq Power Cycle: %duSec \r\n", m_lowFreqPowerCycle);
}

// The range the head asked to be fetched by its range event is taken at once; any other report
// waits for the next publication.
void AmManager::handle(FromAmModule::GuResponse& message) {
    NKDbgPrintfW(L"current range: %d \r\n", message.payload);
    if (m_settingsReady && m_rangeChangePending) {
        m_currentRange = message.payload;
        m_rangeChangePending = false;
        m_eventInterface.rangeChanged();
        return;
    }
    m_pendingRange = message.payload;
}

void AmManager::handle(FromAmModule::MaResponse& message) {
    printOption(L"line freq: %d %s\r\n",
                m_settings->lineFrequency.collect(message.payload, m_collected.lineFrequency));
}

void AmManager::handle(FromAmModule::WdResponse&) {
    NKDbgPrintfW(L"wavelength add: \r\n");
}

void AmManager::handle(FromAmModule::WeResponse&) {
    NKDbgPrintfW(L"wavelength erase: \r\n");
}

void AmManager::handle(FromAmModule::EpResponse& message) {
    m_pfpPulseLength = message.payload;
    NKDbgPrintfW(L"PFP Pulse Length modify to:%d \r\n", m_pfpPulseLength);
}

void AmManager::handle(FromAmModule::WlResponse&) {
    NKDbgPrintfW(L"wavelength modify to: \r\n");
}

void AmManager::handle(FromAmModule::WiResponse& message) {
    switch (message.payload) {
        case 0:
            NKDbgPrintfW(L"wavelength index changed \r\n");
            break;
        case 1: {
            // Only a continuous list has a range to tell of.
            auto* continuous = dynamic_cast<ContinuousWavelengthSetting*>(m_published.wavelength);
            if (continuous != nullptr) {
                std::wstring text =
                    boost::str(boost::wformat(StringManager::loadString(spectralRangeText)) %
                               continuous->minWavelength() % continuous->maxWavelength());
                m_eventInterface.initializationMessage(text);
            }
            break;
        }
        case 2:
            m_eventInterface.initializationMessage(
                StringManager::loadString(invalidWavelengthText));
            break;
        default:
            break;
    }
}

void AmManager::handle(FromAmModule::WnResponse&) {
    NKDbgPrintfW(L"range no: \r\n");
}

void AmManager::handle(FromAmModule::AwResponse& message) {
    m_newWavelengthSetting = WavelengthSetting::create(m_amModule, message.payload);
    m_collected.wavelength = m_newWavelengthSetting.get();
    if (m_newWavelengthSetting) {
        printOption(L"wavelength: %d %s\r\n", *m_newWavelengthSetting);
    }
}

void AmManager::handle(FromAmModule::UtResponse& message) {
    if (message.payload.options.empty()) {
        return;
    }
    printOption(L"Pyro Threshold: %d %s\r\n",
                m_settings->pyroThreshold.collect(message.payload, m_collected.pyroThreshold));
}

void AmManager::handle(FromAmModule::PlResponse& message) {
    if (message.payload.options.empty()) {
        return;
    }
    printOption(L"pulselength: %d %s\r\n",
                m_settings->pulseLength.collect(message.payload, m_collected.pulseLength));
}

void AmManager::handle(FromAmModule::DqResponse& message) {
    printOption(L"diffuser: %d %s\r\n",
                m_settings->diffuser.collect(message.payload, m_collected.diffuser));
}

// The threshold matters only while the head measures energy; its options are the meter's own
// texts in the user's language.
void AmManager::handle(FromAmModule::EtResponse& message) {
    if (!energyLikeMode(m_currentMode)) {
        return;
    }
    DeviceCommand::SettingDescription description;
    description.options = {StringManager::loadString(lowText),
                           StringManager::loadString(mediumText),
                           StringManager::loadString(highText)};
    description.currentIndex = message.payload.currentIndex;
    printOption(L"threshold: %d %s\r\n",
                m_settings->threshold.collect(description, m_collected.threshold));
}

void AmManager::handle(FromAmModule::FqResponse& message) {
    printOption(L"filter: %d %s\r\n",
                m_settings->filter.collect(message.payload, m_collected.filter));
}

void AmManager::handle(FromAmModule::ArResponse& message) {
    printOption(L"range: %d %s\r\n", m_settings->range.collect(message.payload, m_collected.range));
    publishSettings();
}

void AmManager::handle(FromAmModule::TsResponse& message) {
    NKDbgPrintfW(L"timeStamp: %d \r\n", message.payload);
}

void AmManager::handle(FromAmModule::EvResponse& message) {
    NKDbgPrintfW(L"event only: %d \r\n", message.payload);
}

void AmManager::handle(FromAmModule::MmResponse& message) {
    m_currentMode = message.payload.current;
    m_modeList = message.payload.modes;
    m_settings->mode.collect(message.payload, m_collected.mode);
    NKDbgPrintfW(L"measuring: %d \r\n", m_currentMode);
}

void AmManager::handle(FromAmModule::VhResponse& message) {
    m_headVersion = message.payload;
    NKDbgPrintfW(L"Head version: %ld \r\n", m_headVersion);
}

// The sub-type refines the type of the HI reply; then a power head's settings are read, and any
// other head is published with what it has given so far.
void AmManager::handle(FromAmModule::HtResponse& message) {
    if (message.payload != 1) {
        m_headType = message.payload;
    }
    NKDbgPrintfW(L"Head type : %s \r\n", sensorTypeName(m_headType));
    if (m_headType == 3) {
        sendCommand<to::Bi2Command>();
        sendCommand<to::Bi5Command>();
        sendCommand<to::VhCommand>();
    } else if (m_headType == 11) {
        sendCommand<to::VhCommand>();
    } else if (m_headType == 4) {
        sendCommand<to::BqCommand>(0);
    }
    if (isPowerHead()) {
        refreshSettings();
    } else {
        publishSettings();
    }
}

void AmManager::handle(FromAmModule::HiResponse& message) {
    m_headInfo = message.payload;
    m_headType = m_headInfo.type;
    NKDbgPrintfW(L"Head info:%s S/N:%s name:%s capabilities:%x\r\n",
                 widen(m_headInfo.typeCode).c_str(), widen(m_headInfo.serialNumber).c_str(),
                 widen(m_headInfo.name).c_str(), m_headInfo.capabilities);
    NKDbgPrintfW(L"Head type : %s \r\n", sensorTypeName(m_headType));
}

void AmManager::handle(FromAmModule::IiResponse& message) {
    m_instrumentSerialNumber = message.payload;
    NKDbgPrintfW(L"Instrument S/N:%s\r\n", widen(m_instrumentSerialNumber).c_str());
}

void AmManager::handle(FromAmModule::VeResponse& message) {
    m_versionSession = 0;
    if (m_identificationWatch.versionAnswered()) {
        takeUpReturnedHead();
        return;
    }
    m_downloadMode = message.payload.downloadMode;
    m_headLinkVersion = message.payload.version;
    decideUpgrade();
}

void AmManager::handle(FromAmModule::PassThroughCommunicationFailure& message) {
    if (m_upgradeRunning) {
        m_upgrade.onReply("?ANALOG MODULE ERROR");
        return;
    }
    m_eventInterface.passThroughFailure(message.port);
    NKDbgPrintfW(L"PC - comms failure:\r\n");
}

void AmManager::handle(FromAmModule::PassThroughResponse& message) {
    if (m_upgradeRunning) {
        m_upgrade.onReply(message.text);
        return;
    }
    m_eventInterface.passThroughReply(message.text, message.port);
    NKDbgPrintfW(L"PassThrough response:%s\r\n", widen(message.text).c_str());
}

// The host takes the stream a line at a time (one USB packet, one line with the port's line end on
// RS232), however many readings the head put into one block.
void AmManager::handle(FromAmModule::PcStreamData& message) {
    const std::string& text = message.text;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        m_eventInterface.streamToHost(text.substr(begin, next - begin));
        begin = next;
    }
}

void AmManager::handle(FromAmModule::StreamData& message) {
    if (m_published.mode == nullptr) {
        NKDbgPrintfW(L"Streaming: Readings with no measurement mode!\r\n");
        return;
    }
    m_streamParser.parse(message.text,
                         StreamTextParser::recordsForMode(currentModeOf(*m_published.mode)),
                         m_streamClock, message.receiveTime);
}

// A head that failed a command three times is switched off and on. It comes back as after any
// power cycle, having forgotten what it was asked, and the new session retires every reply still
// owed: an identified head is taken up afresh, and an identification under way starts again
// within its deadline. A failed version question the watch asks again itself.
void AmManager::handle(FromAmModule::CommunicationFailure& message) {
    NKDbgPrintfW(L"AM comms failure\r\n");
    // The factor write or the save of a factor failed; the power cycle below would leave the head
    // with the factor it kept before.
    if (m_factorSaveSession != 0 && message.sessionId == m_factorSaveSession) {
        m_factorSaveSession = 0;
        m_eventInterface.factorNotSaved();
    }
    const bool versionFailed = message.sessionId == m_versionSession;
    if (versionFailed) {
        m_versionSession = 0;
        m_identificationWatch.versionFailed();
    }
    if (message.code != 1) {
        return;
    }
    powerOffAndOn();
    if (versionFailed || m_identificationWatch.givenUp()) {
        return;
    }
    if (m_identificationWatch.idle()) {
        takeUpPoweredHead();
    } else if (!m_pcControlMode) {
        askVersion();
    }
}
