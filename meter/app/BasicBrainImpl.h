/*
 * Runs the meter's main loop and passes calls between the head, the screens, the host link, the
 * power manager, the log and the statistics. run() sleeps until a module queue or a timer needs
 * it, so timer callbacks run on its thread. Head data enters through methods such as newSample(),
 * goes to m_calculations and, while a log runs, on to m_log. m_calculations is optional: it exists
 * only during a measurement or exposure with a power head, and without it the getters answer NaN
 * or empty values. resetState() drops it along with the zeroing, exposure and event flags, so code
 * that restarts the head must set such state afterwards.
 */
#pragma once
// The definitions of BasicBrain, included where it is instantiated: Brain.cpp for the program,
// and the tests for their recording stand-ins.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "meter/app/BasicBrain.h"
#include "meter/app/BrainLogging.h"
#include "meter/core/FatalCheck.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/log/LogFiles.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Diagnostics.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Time.h"

namespace brain_detail {

// NaN stands for "no value" throughout. Test for it with std::isfinite or std::isnan, since NaN
// compares unequal even to itself.
constexpr double noValue = std::numeric_limits<double>::quiet_NaN();
constexpr UINT firmwareErrorText = 10039;
constexpr UINT upgradingFirmwareText = 10107;
// The event is reported again at this period until takeHeadEventText() or resetState() stops the
// timer.
constexpr std::uint32_t eventReminderMs = 1000;
constexpr std::uint32_t logTickMs = 1000;
constexpr DWORD headPowerCyclePauseMs = 500;
constexpr std::uint32_t usbPort = 1;
// Screen group numbers: the first two are compared with currentScreenGroup(), the last is passed
// to goToScreenGroup().
constexpr std::int32_t settingsScreens = 0;
constexpr std::int32_t measurementScreens = 2;
constexpr std::int32_t zeroingScreen = 4;

// These numbers leave the class as plain integers through zeroingState() and the ...FromHost()
// methods, so renumbering them changes what callers receive. A run goes from running to completed
// or failed, or to abortRequested; saveZeroing() sets saved and resetState() returns to idle.
enum ZeroingState : std::int32_t { idle = 0, running = 1, abortRequested = 2, saved = 3, completed = 4, failed = 5 };

// The modes in which the head accumulates, so that switching the host's stream also starts or
// pauses a run. BrainCalculations.cpp has its own copy of this test, and the two must agree.
inline bool isExposureMode(int mode) { return mode == 4 || mode == 10; }

// The largest value that goes to the head as an unsigned count.
inline bool fitsUnsigned(double value) {
    // The upper bound is 2 to the power of 32: converting a double at or above it to a 32-bit
    // unsigned is undefined in C++. NaN, infinities, zero and negative values are refused as well.
    return std::isfinite(value) && value > 0.0 && value < 4294967296.0;
}

}  // namespace brain_detail

// These two shorten the head of each member definition below. They are undefined at the end, so
// that they do not leak into the files that include this one.
#define BRAIN_TEMPLATE template <class UiManagerType, class PcCommsManagerType>
#define BRAIN BasicBrain<UiManagerType, PcCommsManagerType>

// Several members receive this object while it is still being built, so their constructors must
// not call back into parts that do not exist yet. Members are built in the order the class
// declares them, whatever the order of this list.
BRAIN_TEMPLATE
BRAIN::BasicBrain()
    : m_eventTimer(*this),
      m_log(*this),
      m_logTimer(*this),
      m_savedHeadOffset(brain_detail::noValue),
      m_powerManager(this),
      m_amManager(*this),
      m_uiManager(this),
      m_pcCommsManager(*this) {
    m_eventHandles.push_back(m_amManager.queueHandle());
    m_eventHandles.push_back(m_uiManager.readMessageEvent());
    m_eventHandles.push_back(m_pcCommsManager.readHandle());
    m_logTimer.stop();
    m_eventTimer.stop();
    m_savedHeadOffset = brain_detail::noValue;
    m_logSettings = BrainLogging::loadSettings();
}

// The statistics store their settings through the measurement manager, and a running log's
// thread must end, before any manager goes; the managers then go in the reverse of their order.
BRAIN_TEMPLATE
BRAIN::~BasicBrain() {
    m_calculations.reset();
    m_logTimer.stop();
    m_log.stop(LogStopReason::keep);
}

// The timers given *this in the constructors end up here, so they share one scheduler, and run()
// fires their callbacks.
BRAIN_TEMPLATE
void BRAIN::startTimer(std::uint64_t id, Callback callback, std::uint32_t intervalMs, bool repeat,
                       bool lazy) {
    m_scheduler.startTimer(id, std::move(callback), intervalMs, repeat, lazy);
}

BRAIN_TEMPLATE
void BRAIN::stopTimer(std::uint64_t id) { m_scheduler.stopTimer(id); }

// Blocks the calling thread until stopEvent is signalled; a null stopEvent is simply not waited
// on. Timers and module messages are served only while this loop runs, so a slow callback delays
// them all.
BRAIN_TEMPLATE
void BRAIN::run(HANDLE stopEvent) {
    // The stop event goes behind the module queues, so that their indexes stay those the loop
    // dispatches on.
    std::vector<HANDLE> handles = m_eventHandles;
    if (stopEvent != nullptr) {
        handles.push_back(stopEvent);
    }
    const DWORD queues = static_cast<DWORD>(m_eventHandles.size());
    for (;;) {
        // The wait ends at the first signalled handle or when the next timer is due. With three
        // queues, results 0 to 2 are queues and 3 is the stop event. Windows returns the lowest
        // signalled index, so a pending queue message is served before a stop request.
        DWORD result = checkWin32Wait(
            WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                   m_scheduler.timeToWaitForNextTimer()),
            "WaitForMultipleObjects(m_eventHandles.size(), &m_eventHandles[0], FALSE, timeToWaitForNextTimer())",
            ".\\Brain", 111);
        // Whichever queue woke the loop, all three modules get their turn, so a busy queue with a
        // low index cannot starve the others. Each module must therefore cope with being called
        // when it has nothing waiting.
        if (result < queues) {
            m_amManager.processMessage();
            m_pcCommsManager.processMessage();
            m_uiManager.poll();
            // A wake by a queue calls this in place of fireDueTimers(), which is reached only when
            // the wait times out with no handle signalled.
            m_scheduler.fireDueLazyTimers();
        } else if (result == WAIT_TIMEOUT) {
            m_scheduler.fireDueTimers();
        } else {
            return;  // the stop event
        }
    }
}

// ---- Head events ----

BRAIN_TEMPLATE
void BRAIN::firmwareError() {
    initializationMessage(StringManager::loadString(brain_detail::firmwareErrorText));
}

BRAIN_TEMPLATE
void BRAIN::firmwareUpgradeStarted() {
    initializationMessage(StringManager::loadString(brain_detail::upgradingFirmwareText));
}

// Statistics are rebuilt only if they exist, so a changed setting does not start a measurement.
// The old object stores its function settings as it goes and the new one loads them, while the
// head offset is carried over through m_savedHeadOffset.
BRAIN_TEMPLATE
void BRAIN::headSettingsChanged() {
    if (m_calculations) {
        createCalculations(true);
    }
    m_uiManager.sensorChanged();
}

BRAIN_TEMPLATE
void BRAIN::diagnosticValuesReceived() { m_uiManager.newReading(); }

// The screens may answer a pulse with exposureInit(), which resets m_calculations before this call
// returns. Nothing may use m_calculations after it here.
BRAIN_TEMPLATE
void BRAIN::newPulse(const HeadPulse& pulse) {
    if (m_calculations) m_calculations->newPulse(pulse);
}

// The statistics take the sample first, because the log then reads the computed values back from
// them. Without statistics the sample is dropped and not logged either.
BRAIN_TEMPLATE
void BRAIN::newSample(const HeadSample& sample) {
    if (!m_calculations) {
        return;
    }
    m_calculations->newSample(sample);
    if (!m_log.isLogging()) {
        return;
    }
    // The log holds the reading as the functions made it; unfinished readings are not logged.
    const bool logged = (sample.status >= 0 && sample.status <= 5) ||
                        (sample.status >= 9 && sample.status <= 11);
    // Statuses 6 to 8 fall between the two ranges. BrainCalculations treats 7 as waiting for a
    // pulse and 8 as an unfinished sum, so neither reaches the log.
    if (logged) {
        // The copy keeps what the sample itself carries, such as its time and status; only the two
        // values are replaced by those from the math functions.
        HeadSample copy = sample;
        const HeadReading computed = m_calculations->function().lastReading();
        copy.channelValue = computed.channelValue;
        copy.value = computed.value;
        m_log.addSample(copy);
    }
}

BRAIN_TEMPLATE
void BRAIN::newReading(const HeadReading& reading) {
    if (m_calculations) m_calculations->newReading(reading);
}

BRAIN_TEMPLATE
void BRAIN::sensorChanged() {
    // A log cannot outlive its head: it ends keeping what it logged, and says why, before the
    // restart leaves its screen.
    endLogFor(LogStopReason::headLeft);
    // Read before the restart, which resets the host link's state; afterwards the old setting
    // could no longer be relied on.
    const bool eventReporting = m_pcCommsManager.isEventReportingOn();
    restartApplication();
    // Must follow restartApplication(): its resetState() clears this flag and stops the event
    // timer, so setting them earlier would lose the event.
    m_sensorChanged = true;
    startEventTimer();
    if (eventReporting) {
        setPcContinuousSendMode(true);
        m_pcCommsManager.setEventReportingOn();
        // Reports the change at once; the event timer only repeats it.
        m_pcCommsManager.reportEvent();
    }
}

BRAIN_TEMPLATE
void BRAIN::filterChanged() {
    m_filterChanged = true;
    startEventTimer();
}

// Both event kinds share this timer. It keeps reminding the host until the host fetches the text
// through takeHeadEventText().
BRAIN_TEMPLATE
void BRAIN::startEventTimer() {
    m_eventTimer.start([this] { m_pcCommsManager.reportEvent(); }, brain_detail::eventReminderMs,
                       true, false);
}

BRAIN_TEMPLATE
void BRAIN::factorNotSaved() { m_uiManager.factorNotSaved(); }

BRAIN_TEMPLATE
void BRAIN::rangeChanged() {
    if (m_calculations) m_calculations->rangeChanged();
}

BRAIN_TEMPLATE
void BRAIN::passThroughReply(const std::string& text, std::int32_t port) {
    m_pcCommsManager.sendPassThroughReply(text, static_cast<std::uint32_t>(port));
}

// Lines are dropped, not queued, while a log is running.
BRAIN_TEMPLATE
void BRAIN::streamToHost(const std::string& text) {
    if (m_log.isLogging()) {
        return;
    }
    // A stream bound for USB with no cable connected is switched off altogether, so the head is
    // told to stop sending and lines do not keep arriving for nobody.
    if (!m_usbConnected && m_pcCommsManager.streamDestination() == brain_detail::usbPort) {
        setPcContinuousSendMode(false);
        return;
    }
    m_pcCommsManager.sendStream(text);
    // Only lines really sent are counted. Every hundredth one writes the free physical memory to
    // the debug output, which makes a slow leak visible during long streams.
    if (++m_streamLineCount == 100) {
        m_streamLineCount = 0;
        SYSTEMTIME now{};
        GetLocalTime(&now);
        MEMORYSTATUS memory{};
        GlobalMemoryStatus(&memory);
        NKDbgPrintfW(L"%.2d:%.2d:%.2d Available Memory: 0x%X \r\n", now.wHour, now.wMinute,
                     now.wSecond, static_cast<unsigned>(memory.dwAvailPhys));
    }
}

BRAIN_TEMPLATE
void BRAIN::passThroughFailure(std::int32_t port) {
    m_pcCommsManager.sendAnalogModuleError(static_cast<std::uint32_t>(port));
}

BRAIN_TEMPLATE
void BRAIN::initializationMessage(const std::wstring& text) {
    m_uiManager.initializationMessage(text);
}

// ---- The screens' interface: head and instrument ----

BRAIN_TEMPLATE
void BRAIN::shutDownDevice() { m_powerManager.shutDownDevice(); }

BRAIN_TEMPLATE
const HrrlReply& BRAIN::hrrlReply() { return m_amManager.hrrlReply(); }

BRAIN_TEMPLATE
void BRAIN::requestDiagnostics(int slowChannel, int adChannel) {
    m_amManager.requestDiagnostics(slowChannel, adChannel);
}

BRAIN_TEMPLATE
const DiagnosticReplies& BRAIN::diagnosticReplies() { return m_amManager.diagnosticReplies(); }

BRAIN_TEMPLATE
const HeadSettings& BRAIN::headSettings() { return m_amManager.headSettings(); }

BRAIN_TEMPLATE
const CalibrationFactors& BRAIN::calibrationFactors() { return m_amManager.calibrationFactors(); }

BRAIN_TEMPLATE
std::int32_t BRAIN::batteryLevelIndex() { return m_powerManager.levelIndex(); }

// The head keeps whole milliseconds, so 250 reads as 0.25 s. The cast to unsigned mirrors the
// setter, so that counts above the signed range come back positive.
BRAIN_TEMPLATE
double BRAIN::pfpPulseLength() {
    return static_cast<unsigned>(m_amManager.pfpPulseLength()) * 0.001;
}

// Fractions of a millisecond are cut off: 0.0025 s becomes 2.5 and is sent as 2. A value that does
// not fit is ignored and the head keeps its old length.
BRAIN_TEMPLATE
void BRAIN::setPfpPulseLength(double seconds) {
    const double milliseconds = seconds * 1000.0;
    if (!brain_detail::fitsUnsigned(milliseconds)) return;
    m_amManager.setPfpPulseLength(static_cast<int>(static_cast<unsigned>(milliseconds)));
}

// The head holds the length of one cycle in microseconds: 20000 gives 50 Hz. A cycle of zero means
// no frequency and must not reach the division.
BRAIN_TEMPLATE
double BRAIN::lowFreqPowerFrequency() {
    const auto cycle = static_cast<unsigned>(m_amManager.lowFreqPowerCycle());
    return cycle == 0 ? brain_detail::noValue : 1000000.0 / cycle;
}

// The cycle is cut to whole microseconds, so the value read back can differ slightly: 60 Hz gives
// 16666.67, is sent as 16666 and reads as about 60.002 Hz.
BRAIN_TEMPLATE
void BRAIN::setLowFreqPowerFrequency(double hertz) {
    if (!brain_detail::fitsUnsigned(hertz)) return;
    const double cycle = 1000000.0 / hertz;
    // The first check keeps zero and NaN out of the division. This one catches frequencies so low
    // that the cycle overflows: 0.0001 Hz would need 10000000000 microseconds.
    if (!brain_detail::fitsUnsigned(cycle)) return;
    m_amManager.setLowFreqPowerCycle(static_cast<int>(static_cast<unsigned>(cycle)));
}

BRAIN_TEMPLATE
std::int32_t BRAIN::batteryValue() { return m_powerManager.batteryValue(); }

BRAIN_TEMPLATE
bool BRAIN::isExternalPowerConnected() { return m_powerManager.isExternalPowerConnected(); }

BRAIN_TEMPLATE
bool BRAIN::isChargerDisabled() { return m_powerManager.isChargerDisabled(); }

BRAIN_TEMPLATE
void BRAIN::setChargerDisabled(bool disabled) { m_powerManager.setChargerDisabled(disabled); }

BRAIN_TEMPLATE
std::wstring BRAIN::serialNumberText() {
    return platform::kernel::formatW(L"%d", ParameterStore::getInt(ParameterId::serialNumber, 0));
}

// The second number is padded to two digits, so 1 and 5 would read 1.05 and not 1.5.
BRAIN_TEMPLATE
std::wstring BRAIN::softwareVersionText() { return platform::kernel::formatW(L"%d.%02d", 1, 41); }

BRAIN_TEMPLATE
std::optional<Date> BRAIN::instrumentCalibrationDate() {
    return m_amManager.instrumentCalibrationDate();
}

BRAIN_TEMPLATE
std::optional<Date> BRAIN::instrumentCalibrationDueDate() {
    return m_amManager.instrumentCalibrationDueDate();
}

BRAIN_TEMPLATE
bool BRAIN::isPowerHead() { return m_amManager.isPowerHead(); }

BRAIN_TEMPLATE
bool BRAIN::isEnergyHead() { return m_amManager.isEnergyHead(); }

BRAIN_TEMPLATE
bool BRAIN::isHeadInLoader() { return m_amManager.isHeadInLoader(); }

BRAIN_TEMPLATE
std::int32_t BRAIN::headType() { return m_amManager.headType(); }

BRAIN_TEMPLATE
std::wstring BRAIN::headName() { return m_amManager.headName(); }

BRAIN_TEMPLATE
std::wstring BRAIN::headSerialNumber() { return m_amManager.headSerialNumber(); }

BRAIN_TEMPLATE
std::optional<Date> BRAIN::sensorCalibrationDate() { return m_amManager.sensorCalibrationDate(); }

BRAIN_TEMPLATE
std::optional<Date> BRAIN::sensorCalibrationDueDate() {
    return m_amManager.sensorCalibrationDueDate();
}

BRAIN_TEMPLATE
bool BRAIN::isRangeOffsetNegative() { return m_amManager.isRangeOffsetNegative(); }

BRAIN_TEMPLATE
std::wstring BRAIN::units() { return m_amManager.units(); }

BRAIN_TEMPLATE
std::pair<bool, bool> BRAIN::positionEnables() { return m_amManager.positionEnables(); }

BRAIN_TEMPLATE
std::pair<double, double> BRAIN::positionDistances() { return m_amManager.positionDistances(); }

BRAIN_TEMPLATE
bool BRAIN::isUsbSupported() { return true; }

BRAIN_TEMPLATE
bool BRAIN::isHardwareType2() { return ParameterStore::getInt(ParameterId::hardwareType, 0) == 2; }

BRAIN_TEMPLATE
void BRAIN::setBaudRate(std::uint32_t baudRate) { m_pcCommsManager.setBaudRate(baudRate); }

// ---- The screens' interface: measurement and statistics ----

BRAIN_TEMPLATE
void BRAIN::createCalculations(bool restoreHeadOffset) {
    // The old object must go before the new one is built: its destructor stores the function
    // settings that the new constructor loads. It also goes when the head turns out to have no
    // statistics.
    m_calculations.reset();
    // Only a power head has statistics: the reading kind exists for no other.
    if (!m_amManager.isPowerHead()) {
        return;
    }
    m_calculations.emplace(m_amManager, *this, m_screenEvents, m_statisticsEnabled);
    const int type = m_amManager.headType();
    // For these heads the zero offset outlives a rebuild of the statistics; for others the new
    // object starts without the saved one.
    const bool headKeepsOffset = type == 6 || (type == 5 && m_amManager.measuringMode() == 4);
    if (restoreHeadOffset && headKeepsOffset) {
        m_calculations->function().setHeadOffset(m_savedHeadOffset);
        // A NaN means that no offset was saved. The statistics accept that as "none", but the head
        // is sent only a real number.
        if (std::isfinite(m_savedHeadOffset)) {
            m_amManager.setOffset(m_savedHeadOffset);
        }
    }
}

// The statistics are ready before the stream starts, since newSample() drops what arrives without
// them.
BRAIN_TEMPLATE
void BRAIN::startMeasurement(bool withTimeStamps) {
    createCalculations(true);
    m_amManager.startStream(withTimeStamps);
}

// Samples still under way when the stream stops find no statistics and are dropped.
BRAIN_TEMPLATE
void BRAIN::stopMeasurement() {
    m_calculations.reset();
    m_amManager.stopStream();
}

namespace brain_detail {

// The answer of the getters when there are no statistics. Only the frequency is set to NaN here;
// the other fields keep the defaults of HeadReading.
inline HeadReading emptyReading() {
    HeadReading reading;
    reading.frequency = noValue;
    return reading;
}

}  // namespace brain_detail

BRAIN_TEMPLATE
HeadReading BRAIN::currentRangeScale() {
    return m_calculations ? m_calculations->currentRangeScale() : brain_detail::emptyReading();
}

BRAIN_TEMPLATE
HeadReading BRAIN::baseRangeScale() {
    return m_calculations ? m_calculations->baseRangeScale() : brain_detail::emptyReading();
}

BRAIN_TEMPLATE
HeadReading BRAIN::lastRangeScale() {
    return m_calculations ? m_calculations->lastRangeScale() : brain_detail::emptyReading();
}

// This is asked even without statistics, and passes a null pointer then, because two of the
// answers depend on the head alone.
BRAIN_TEMPLATE
std::int32_t BRAIN::activeMathFunction() {
    return BrainCalculations::activeMathFunction(m_amManager, calculationsOrNull());
}

BRAIN_TEMPLATE
HeadReading BRAIN::currentReading() {
    return m_calculations ? m_calculations->currentReading() : brain_detail::emptyReading();
}

// Without statistics there is no range check, and the reading comes back unchanged.
BRAIN_TEMPLATE
HeadReading BRAIN::rangeCheckedReading(const HeadReading& reading) {
    return m_calculations ? m_calculations->rangeChecked(reading) : reading;
}

BRAIN_TEMPLATE
HeadReading BRAIN::averagedReading() {
    return m_calculations ? m_calculations->averagedReading() : brain_detail::emptyReading();
}

BRAIN_TEMPLATE
double BRAIN::frequency() {
    return m_calculations ? m_calculations->frequency() : brain_detail::noValue;
}

BRAIN_TEMPLATE
bool BRAIN::isEnergyReady() { return m_calculations && m_calculations->isEnergyReady(); }

BRAIN_TEMPLATE
PositionReading BRAIN::lastPosition() {
    return m_calculations ? m_calculations->lastPosition() : PositionReading{};
}

BRAIN_TEMPLATE
bool BRAIN::isAverageAvailable() { return m_calculations && m_calculations->isAverageAvailable(); }

BRAIN_TEMPLATE
double BRAIN::headOffset() {
    return m_calculations ? m_calculations->function().headOffset() : brain_detail::noValue;
}

// The offset is copied out of the statistics so that createCalculations(true) can give it to their
// successor. Without statistics the copy becomes NaN, which also forgets an earlier offset.
BRAIN_TEMPLATE
void BRAIN::zeroFromReading() {
    if (m_calculations) m_calculations->zeroFromReading();
    m_savedHeadOffset = headOffset();
}

// Copying the cleared offset back matters: otherwise the next rebuild would bring the old one to
// life again.
BRAIN_TEMPLATE
void BRAIN::clearHeadOffset() {
    if (m_calculations) m_calculations->clearHeadOffset();
    m_savedHeadOffset = headOffset();
}

BRAIN_TEMPLATE
bool BRAIN::isOffsetAvailable() { return m_calculations && m_calculations->isOffsetAvailable(); }

BRAIN_TEMPLATE
double BRAIN::offset() {
    return m_calculations ? m_calculations->function().offset() : brain_detail::noValue;
}

BRAIN_TEMPLATE
void BRAIN::setOffset(double value) {
    if (m_calculations) m_calculations->setOffset(value);
}

BRAIN_TEMPLATE
void BRAIN::setOffsetFromReading() {
    if (m_calculations) m_calculations->setOffsetFromReading();
}

BRAIN_TEMPLATE
void BRAIN::clearOffset() {
    if (m_calculations) m_calculations->clearOffset();
}

BRAIN_TEMPLATE
bool BRAIN::isScaleFactorAvailable() { return m_calculations.has_value(); }

BRAIN_TEMPLATE
double BRAIN::scaleFactor() {
    return m_calculations ? m_calculations->function().scaleFactor() : brain_detail::noValue;
}

BRAIN_TEMPLATE
void BRAIN::setScaleFactor(double value) {
    if (m_calculations) m_calculations->setScaleFactor(value);
}

BRAIN_TEMPLATE
bool BRAIN::isNormalizeAvailable() {
    return m_calculations && m_calculations->isNormalizeAvailable();
}

BRAIN_TEMPLATE
void BRAIN::setNormalizeReference(double value) {
    if (m_calculations) m_calculations->setNormalizeReference(value);
}

BRAIN_TEMPLATE
void BRAIN::setNormalizeFromReading() {
    if (m_calculations) m_calculations->setNormalizeFromReading();
}

BRAIN_TEMPLATE
void BRAIN::clearNormalize() {
    if (m_calculations) m_calculations->clearNormalize();
}

BRAIN_TEMPLATE
double BRAIN::normalizeReference() {
    return m_calculations ? m_calculations->function().normalizeReference() : brain_detail::noValue;
}

BRAIN_TEMPLATE
bool BRAIN::isDensityAvailable() { return m_calculations && m_calculations->isDensityAvailable(); }

BRAIN_TEMPLATE
void BRAIN::setDensitySettings(const DensitySetting& setting) {
    if (m_calculations) m_calculations->setDensity(setting);
}

BRAIN_TEMPLATE
DensitySetting BRAIN::densitySettings() {
    return m_calculations ? m_calculations->function().densitySetting() : DensitySetting{};
}

BRAIN_TEMPLATE
double BRAIN::dbmReference() {
    return m_calculations ? m_calculations->function().dbmReference() : brain_detail::noValue;
}

BRAIN_TEMPLATE
void BRAIN::setDbmReference(double value) {
    if (m_calculations) m_calculations->setDbmReference(value);
}

BRAIN_TEMPLATE
void BRAIN::setDbmFromReading() {
    if (m_calculations) m_calculations->setDbmFromReading();
}

BRAIN_TEMPLATE
void BRAIN::clearDbm() {
    if (m_calculations) m_calculations->clearDbm();
}

BRAIN_TEMPLATE
HeadPulse BRAIN::lastPulse() {
    if (m_calculations) return m_calculations->lastPulse();
    HeadPulse pulse;
    pulse.frequency = brain_detail::noValue;
    return pulse;
}

BRAIN_TEMPLATE
StatisticsSnapshot BRAIN::statistics() {
    return m_calculations ? m_calculations->function().statisticsSnapshot() : StatisticsSnapshot{};
}

BRAIN_TEMPLATE
void BRAIN::resetStatistics() {
    if (m_calculations) m_calculations->function().resetStatistics();
}

// The choice is kept here too, because every new BrainCalculations is built with it. It can thus
// be set before a measurement starts.
BRAIN_TEMPLATE
void BRAIN::setStatisticsEnabled(bool enabled) {
    m_statisticsEnabled = enabled;
    if (m_calculations) m_calculations->function().setStatisticsEnabled(enabled);
}

// ---- Zeroing ----

BRAIN_TEMPLATE
void BRAIN::startZeroing() {
    // There is no check for a run already going on here; startZeroingFromHost() makes that check
    // for the host.
    m_amManager.startZeroing();
    m_zeroingState = brain_detail::running;
    m_uiManager.zeroingStarted();
}

BRAIN_TEMPLATE
void BRAIN::abortZeroing() {
    m_amManager.abortZeroing();
    m_zeroingState = brain_detail::abortRequested;
    m_uiManager.abortStarted();
}

// Unlike abortZeroing(), this does nothing outside a run and does not tell the screens, so a
// caller that needs their abort display must use the other one.
BRAIN_TEMPLATE
void BRAIN::abortZeroingIfRunning() {
    if (m_zeroingState != brain_detail::running) return;
    m_amManager.abortZeroing();
    m_zeroingState = brain_detail::abortRequested;
}

BRAIN_TEMPLATE
void BRAIN::zeroingCompleted() {
    m_zeroingState = brain_detail::completed;
    m_uiManager.zeroingCompleted();
}

BRAIN_TEMPLATE
void BRAIN::zeroingFailed() {
    m_zeroingState = brain_detail::failed;
    m_uiManager.zeroingFailed();
}

// Sets the state whatever it was before. The host's path through saveZeroingFromHost() first
// requires a completed zeroing.
BRAIN_TEMPLATE
void BRAIN::saveZeroing() {
    m_amManager.saveZeroing();
    m_zeroingState = brain_detail::saved;
    m_uiManager.zeroingSaved();
}

BRAIN_TEMPLATE
DeviceCommand::ZeroingStatus BRAIN::queryZeroingStatus() { return m_amManager.queryZeroingStatus(); }

// Refuses only while a zeroing is running; any other state, including a requested abort, lets a
// new one start. The zeroing screen is opened before startZeroing() tells the screens that the run
// has begun.
BRAIN_TEMPLATE
bool BRAIN::startZeroingFromHost() {
    if (m_zeroingState == brain_detail::running) return false;
    m_uiManager.goToScreenGroup(brain_detail::zeroingScreen);
    startZeroing();
    return true;
}

// Returns the state after the attempt: 2 if a running zeroing was told to abort, otherwise the
// unchanged state, such as 4 for one already completed.
BRAIN_TEMPLATE
std::int32_t BRAIN::abortZeroingFromHost() {
    if (m_zeroingState == brain_detail::running) abortZeroing();
    return m_zeroingState;
}

// Returns 3 if the result was saved now. Any other number is the unchanged state and, unless it is
// 3 from an earlier save, means nothing was saved.
BRAIN_TEMPLATE
std::int32_t BRAIN::saveZeroingFromHost() {
    if (m_zeroingState == brain_detail::completed) saveZeroing();
    return m_zeroingState;
}

BRAIN_TEMPLATE
std::int32_t BRAIN::zeroingState() { return m_zeroingState; }

// ---- Exposure ----

// The screens' Start, Stop and Reset of their run.
BRAIN_TEMPLATE
void BRAIN::exposureRun() {
    // The screens' run and the host's run have separate flags, so that ending the host's stream
    // does not pause a run started on the screen.
    m_screenExposureRunning = true;
    runExposureOnHead();
}

// The statistics stay, so a later exposureRun() continues with them; exposureInit() is what
// discards them.
BRAIN_TEMPLATE
void BRAIN::exposurePause() {
    m_screenExposureRunning = false;
    m_amManager.exposurePause();
}

// This can be reached from inside m_calculations->newPulse(), through the screens. The reset then
// destroys the object whose method is still on the stack, which is why that method touches nothing
// after its last call.
BRAIN_TEMPLATE
void BRAIN::exposureInit() {
    m_screenExposureRunning = false;
    m_amManager.exposureInit();
    m_calculations.reset();
}

// Existing statistics are kept, so a paused run goes on with its figures. New ones are built
// without restoring the saved head offset.
BRAIN_TEMPLATE
void BRAIN::runExposureOnHead() {
    m_amManager.exposureRun();
    if (!m_calculations) createCalculations(false);
}

BRAIN_TEMPLATE
bool BRAIN::isPcExposureRunning() { return m_pcExposureRunning; }

// ---- Logging ----

BRAIN_TEMPLATE
void BRAIN::setLogSettings(const LogSettings& settings) {
    m_logSettings = settings;
    BrainLogging::storeSettings(settings);
}

BRAIN_TEMPLATE
LogSettings BRAIN::logSettings() { return m_logSettings; }

// Returns false with an empty path when there is no log folder, so callers need to test only one
// of the two.
BRAIN_TEMPLATE
bool BRAIN::logFolder(std::wstring& path) {
    path = LogFiles::logFolder().value_or(std::wstring());
    return !path.empty();
}

BRAIN_TEMPLATE
std::uint64_t BRAIN::checkLogDisk() { return LogFiles::checkLogDisk(); }

// Needs both a log folder and a power head, whose serial number goes into the file name through
// safeBaseName(). On failure the path is cleared, so no stale name is left in it.
BRAIN_TEMPLATE
bool BRAIN::nextLogFileName(std::wstring& path) {
    std::wstring folder;
    if (!logFolder(folder) || !m_amManager.isPowerHead()) {
        path.clear();
        return false;
    }
    path = LogFiles::makeLogFileName(folder, LogFiles::safeBaseName(m_amManager.headSerialNumber()));
    return true;
}

BRAIN_TEMPLATE
std::vector<std::wstring> BRAIN::listLogFiles() {
    std::wstring folder;
    return logFolder(folder) ? LogFiles::listLogFiles(folder) : std::vector<std::wstring>{};
}

// Must succeed before beginLogging(), which uses the descriptor filled in here. On false the
// descriptor still holds whatever an earlier call left.
BRAIN_TEMPLATE
bool BRAIN::prepareLogging() {
    std::wstring path;
    if (!nextLogFileName(path)) {
        return false;
    }
    m_logDescriptor = BrainLogging::descriptor(m_amManager, calculationsOrNull(), path);
    return true;
}

BRAIN_TEMPLATE
void BRAIN::beginLogging() {
    // A writer that could not begin shows it in its status, which the tick passes on.
    m_log.start(m_logDescriptor, m_logSettings,
                BrainLogging::statisticsFormat(m_amManager, calculationsOrNull()));
    // The tick carries the log's status to the screens once a second and notices when the writer
    // has finished.
    m_logTimer.start([this] { logTick(); }, brain_detail::logTickMs, true, false);
}

// A writer that finishes by itself is closed through stopLogging(), which also stops this timer
// and sends the last status. Until then each tick only passes the status on.
BRAIN_TEMPLATE
void BRAIN::logTick() {
    const LogStatusWithState current = m_log.status();
    if (current.status.finished) {
        stopLogging(LogStopReason::keep);
    } else {
        m_uiManager.logStatusChanged(current.status, current.state);
    }
}

// The timer stops first, so no further tick is due for a closed log. The status is read after the
// stop, so the screens get the final state and not the last running one.
BRAIN_TEMPLATE
void BRAIN::stopLogging(std::int32_t reason) {
    m_logTimer.stop();
    m_log.stop(reason);
    const LogStatusWithState current = m_log.status();
    m_uiManager.logStatusChanged(current.status, current.state);
}

// Does nothing without a running log, so nested restarts may each call it and the first reason
// wins. When the head changes, sensorChanged() ends the log with headLeft, and the later calls in
// restartApplication() and restartHead() find nothing to stop.
BRAIN_TEMPLATE
void BRAIN::endLogFor(std::int32_t reason) {
    if (m_log.isLogging()) {
        stopLogging(reason);
    }
}

BRAIN_TEMPLATE
void BRAIN::reportLogStatus(const LogStatus& status) {
    m_uiManager.logStatusChanged(status, m_log.status().state);
}

// ---- The host's interface ----

BRAIN_TEMPLATE
void BRAIN::sendPcMessageToAnalogModule(const std::string& text, std::uint32_t port) {
    m_amManager.SendPcMessageToAnalogModule(text, static_cast<std::int32_t>(port));
}

// Switching on changes only the head's mode and the screen. Switching off restarts the screens and
// the head and clears the state, so statistics and the saved head offset are lost.
BRAIN_TEMPLATE
void BRAIN::setPcControl(bool on) {
    m_amManager.setPcControlMode(on);
    if (on) {
        m_uiManager.goToPcControlScreen();
        return;
    }
    m_uiManager.start();
    m_amManager.restartHead();
    resetState();
}

BRAIN_TEMPLATE
void BRAIN::freezeKeypad(bool frozen) {
    m_keypadFrozen = frozen;
    m_uiManager.freezeKeypad(frozen);
}

BRAIN_TEMPLATE
void BRAIN::setDefaultStreamMode(bool on) { m_amManager.setDefaultStreamMode(on); }

// The host's stream of readings in an accumulating mode starts a run of the host's own, from
// zero. Switching the stream off pauses only that run: a host plugging in or out, or a command
// that ends the stream, leaves a run the screen offers Stop for adding.
BRAIN_TEMPLATE
void BRAIN::setPcContinuousSendMode(bool on) {
    if (brain_detail::isExposureMode(m_amManager.measuringMode())) {
        if (on) {
            // This is the head manager's exposureInit(), not the one of this class: existing
            // statistics and the flag of the screen's run stay as they are.
            m_amManager.exposureInit();
            m_pcExposureRunning = true;
            runExposureOnHead();
        } else if (std::exchange(m_pcExposureRunning, false) && !m_screenExposureRunning) {
            // The exchange clears the host's flag in either case, so switching off twice pauses at
            // most once. If the screen's run is also on, the head keeps adding.
            m_amManager.exposurePause();
        }
    }
    m_amManager.setPcContinuousSendMode(on);
}

BRAIN_TEMPLATE
void BRAIN::restartHead() {
    // The log must end before the head loses power and before resetState() stops its timer.
    endLogFor(LogStopReason::hostRestartedHead);
    m_uiManager.start();
    m_amManager.powerOffAndOn();
    // Blocks the loop's thread for half a second, during which no messages or timers are served,
    // before the head is restarted.
    Sleep(brain_detail::headPowerCyclePauseMs);
    m_amManager.restartHead();
    resetState();
}

// The timer clock is left alone: restarting it after the 32-bit tick count has wrapped would put
// every pending timer about 49.7 days away.
BRAIN_TEMPLATE
void BRAIN::resetState() {
    // Dropping the statistics also stores their function settings. m_usbConnected and
    // m_statisticsEnabled are not touched, since they do not depend on the head's restart.
    m_calculations.reset();
    m_savedHeadOffset = brain_detail::noValue;
    m_zeroingState = brain_detail::idle;
    m_keypadFrozen = false;
    m_sensorChanged = false;
    m_filterChanged = false;
    m_logTimer.stop();
    m_eventTimer.stop();
    m_logSettings = BrainLogging::loadSettings();
    m_pcExposureRunning = false;
    m_screenExposureRunning = false;
}

// Restarts everything short of the process: log, measurement, parameters, language, head, host
// link and screens. The closing setPcControl(false) restarts the head once more and runs
// resetState() again, so callers must set their own flags after this returns.
BRAIN_TEMPLATE
void BRAIN::restartApplication() {
    traceMessage("==================================== !!! RestartApplication !!!", ".\\Brain",
                 1238);
    endLogFor(LogStopReason::hostRestartedMeter);
    stopMeasurement();
    ParameterStore::registerParameters();
    StringManager::selectLanguage();
    setDefaultStreamMode(false);
    // Comes before restartHead(), because resetState() clears m_pcExposureRunning; after that a
    // run started by the host would no longer be recognised and paused.
    setPcContinuousSendMode(false);
    freezeKeypad(false);
    restartHead();
    m_pcCommsManager.resetHostState();
    setPcContinuousSendMode(true);
    setPcControl(false);
}

BRAIN_TEMPLATE
void BRAIN::setHeadPower(bool on) { m_amManager.setHeadPower(on); }

// Fetching the text acknowledges the event: the reminders stop and both flags are cleared. If the
// head and the filter both changed, only the head is reported and the filter change is dropped
// with it. With nothing pending the text is empty.
BRAIN_TEMPLATE
std::string BRAIN::takeHeadEventText() {
    m_eventTimer.stop();
    const char* text = m_sensorChanged ? "SENSOR CHANGED" : m_filterChanged ? "FILTER CHANGED" : "";
    m_sensorChanged = false;
    m_filterChanged = false;
    return text;
}

// Mode 0 only asks, mode 1 stands for the settings screens, and any other number goes to the head
// as a command. A returned number is the answer itself; nullopt means that the command was passed
// on to the head.
BRAIN_TEMPLATE
std::optional<std::int32_t> BRAIN::setMeasuringModeFromHost(std::int32_t mode, std::uint32_t port) {
    const std::int32_t group = m_uiManager.currentScreenGroup();
    if (mode == 0) {
        // The settings screens take precedence over the head's own mode, so the host reads 1 while
        // they are shown, whatever mode the head is in.
        return group == brain_detail::settingsScreens ? 1 : m_amManager.measuringMode();
    }
    // A log ends before the host's choice takes the meter off its screen.
    if (mode == 1) {
        if (group != brain_detail::settingsScreens) {
            endLogFor(LogStopReason::hostChangedMode);
            m_uiManager.goToInstrumentSettingsScreen();
        }
        return 1;
    }
    // Only a mode the head will really change to ends the log; a refused or repeated one leaves it
    // running.
    if (changesHeadMode(mode)) {
        endLogFor(LogStopReason::hostChangedMode);
    }
    sendPcMessageToAnalogModule(platform::kernel::formatA("$MM %d", mode), port);
    if (group != brain_detail::measurementScreens) m_uiManager.goToMeasurementScreen();
    return std::nullopt;
}

// A mode the head does not list is refused by the head, and its own mode changes nothing: the
// screen stays either way.
BRAIN_TEMPLATE
bool BRAIN::changesHeadMode(std::int32_t mode) {
    const MeasuringModeSetting* setting = m_amManager.headSettings().mode;
    // Without a mode setting there is no list to look the number up in, so no change is expected.
    if (setting == nullptr || mode == m_amManager.measuringMode()) {
        return false;
    }
    const std::vector<std::int32_t>& modes = setting->modes();
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// Plugging in and unplugging both end a stream bound for USB, so the host has to ask for it again.
// A stream to another port carries on.
BRAIN_TEMPLATE
void BRAIN::usbConnectionChanged(bool connected) {
    m_usbConnected = connected;
    if (m_pcCommsManager.streamDestination() == brain_detail::usbPort) {
        setPcContinuousSendMode(false);
    }
}

BRAIN_TEMPLATE
std::int32_t BRAIN::measuringMode() { return m_amManager.measuringMode(); }

BRAIN_TEMPLATE
void BRAIN::batteryStateChanged() { m_uiManager.powerStatusChanged(); }

#undef BRAIN
#undef BRAIN_TEMPLATE
