/*
 * Runs exposures and doses: a pulse record from the head becomes the sum, pulse count and time on
 * the screen, and is checked against the limit that ends the run. The Start/Stop handlers and
 * newPulse both switch m_running and the stopped flag, the former on a command, the latter at a
 * limit. Once the stopped flag is set, later records and display readings are dropped, so the
 * figures stand. The shown record puts the sum back when the base fills the screen anew. The
 * exposure screen clears the head's run on show, on Reset and at a limit, the dosage screen on
 * show and at Start.
 */
#include "meter/screens/measurement/UiManagerExposureScreenState.h"

#include <cmath>
#include <iterator>

#include <boost/format.hpp>

#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/ScreenTexts.h"
#include "meter/screens/measurement/MeasurementTexts.h"
#include "meter/ui/ScreenNames.h"

namespace {

using Ui::ScreenParamValue;

constexpr UINT startText = 10098;
constexpr UINT stopText = 10148;
constexpr UINT resetText = 10131;
constexpr UINT manualText = 10151;
constexpr UINT pulsesText = 10150;

// The head type whose exposure cannot stop at a pulse count.
constexpr std::int32_t headTypeWithoutPulseStop = 5;
// A dose runs for at most an hour.
constexpr std::int32_t longestDoseSeconds = 3600;

struct TimeoutChoice {
    int seconds;
    UINT label;
};
// Row i pairs with key i of timeoutKey, so both tables must keep the same length and order: 30 s
// is row 3 and goes with Timeout4Command.
constexpr TimeoutChoice timeouts[] = {{1, 10141},   {3, 10142},   {10, 10143},
                                      {30, 10154},  {60, 10133},  {180, 10155},
                                      {600, 10156}, {1800, 10157}, {3600, 10158}};
// Position i pairs with key i of pulsesKey: 50 is position 5 and goes with Pulses6Command.
constexpr int pulseCounts[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
// The Time list starts with "Manual", then the time-outs in their order.
constexpr std::size_t firstTimeoutRow = 1;

// The array length is deduced, so a table can grow without a change here. No match gives 0, the
// same as a match on the first entry, and the caller cannot tell the two apart.
template <class Choice, std::size_t N, class Matches>
std::size_t positionOf(const Choice (&choices)[N], Matches matches) {
    for (std::size_t i = 0; i < N; ++i) {
        if (matches(choices[i]))
            return i;
    }
    return 0;
}

// The row is not checked: it must lie within the nine keys, which the loop over the time-outs in
// show keeps to.
const std::wstring& timeoutKey(std::size_t row) {
    static const std::wstring* const keys[] = {
        &ScreenKey::Timeout1Command, &ScreenKey::Timeout2Command, &ScreenKey::Timeout3Command,
        &ScreenKey::Timeout4Command, &ScreenKey::Timeout5Command, &ScreenKey::Timeout6Command,
        &ScreenKey::Timeout7Command, &ScreenKey::Timeout8Command, &ScreenKey::Timeout9Command};
    return *keys[row];
}

const std::wstring& pulsesKey(std::size_t position) {
    static const std::wstring* const keys[] = {
        &ScreenKey::Pulses1Command,  &ScreenKey::Pulses2Command,  &ScreenKey::Pulses3Command,
        &ScreenKey::Pulses4Command,  &ScreenKey::Pulses5Command,  &ScreenKey::Pulses6Command,
        &ScreenKey::Pulses7Command,  &ScreenKey::Pulses8Command,  &ScreenKey::Pulses9Command,
        &ScreenKey::Pulses10Command, &ScreenKey::Pulses11Command, &ScreenKey::Pulses12Command};
    return *keys[position];
}

Ui::ScreenParam textParam(const std::wstring& key, std::wstring text) {
    return ScreenParamValue::fromString(key, Ui::UiString(std::move(text)));
}

// The run time of a record: whole seconds of its tenths.
std::int32_t elapsedSeconds(const HeadPulse& record) {
    // Integer division drops the rest: 359 tenths give 35 s, and 35999 tenths are still 3599 s.
    return Exposure::elapsedOf(record) / 10;
}

Ui::ScreenParam timeParam(std::int32_t seconds) {
    return textParam(ScreenKey::TimeValue, clockText(seconds));
}

Ui::ScreenParam pulsesParam(const HeadPulse& record) {
    return textParam(ScreenKey::PulsesValue, std::to_wstring(Exposure::pulsesOf(record)));
}

HeadPulse emptyRecord() {
    HeadPulse record;
    // No measured value yet: NaN cannot be mistaken for a reading of zero. The other fields keep
    // the defaults of HeadPulse.
    record.channelValue = std::numeric_limits<double>::quiet_NaN();
    return record;
}

}  // namespace

// Number and unit are sent as a pair because formatReading chooses them together; one without the
// other could show a wrong magnitude.
void UiManagerAccumulatingScreenState::addSumParams(Params& params, double sum) const {
    const FormattedNumber number = formatReading(sum);
    params.push_back(textParam(ScreenKey::NumericReading, number.value));
    params.push_back(textParam(ScreenKey::ReadingUnits, number.unit));
}

// Once a run's record is shown, the figure is that record's sum, written with its pulses and time:
// the display's reading is a mean of the sums that came since the last redraw, which lags them.
void UiManagerAccumulatingScreenState::newDisplayReading() {
    // Before the first record of a run the base still draws the averaged reading; from that record
    // on newPulse writes the figure.
    if (!showsNews() || m_shownRecord) return;
    UiManagerMeasurementScreenState::newDisplayReading();
}

// The base has already put a reading under the same two keys, so the record's sum has to be added
// after it. A record with a status or a value that is not finite leaves the base's reading as it
// is.
void UiManagerAccumulatingScreenState::fillScreenParams(Params& params) {
    UiManagerMeasurementScreenState::fillScreenParams(params);
    if (m_shownRecord && m_shownRecord->status == 0 && std::isfinite(m_shownRecord->value)) {
        addSumParams(params, m_shownRecord->value);
    }
}

void UiManagerAccumulatingScreenState::addUnstartedRunParams(Params& params) const {
    params.push_back(textParam(ScreenKey::PulsesValue, L"0"));
    params.push_back(timeParam(0));
    addSumParams(params, 0.0);
}

// Reads the head's latest record rather than the shown one. If that has a status or no finite
// value nothing is added, and the sum already on the screen stays.
void UiManagerAccumulatingScreenState::addFinalSum(Params& params) const {
    const HeadPulse record = m_out->lastPulse();
    if (record.status == 0 && std::isfinite(record.value)) {
        addSumParams(params, record.value);
    }
}

// m_rule is bound to the manager's own rule, so a stop method chosen here is still in force when
// the screen is built again.
UiManagerExposureScreenState::UiManagerExposureScreenState(UiManager& manager)
    : UiManagerAccumulatingScreenState(manager),
      m_rule(manager.exposureStop()),
      m_lastRecord(emptyRecord()) {}

void UiManagerExposureScreenState::show() {
    // A count kept from another head gives way on a head that cannot stop at one.
    if (m_out->headType() == headTypeWithoutPulseStop &&
        m_rule.method == Exposure::pulseCountStop) {
        // This writes to the manager's rule, so the manual stop also stays in force after this
        // screen is left.
        m_rule.method = Exposure::manualStop;
    }
    refreshRangeExponents();
    Params params;
    fillScreenParams(params);
    params.push_back(ScreenParamValue::fromBool(ScreenKey::SupportStopPulsesMethod,
                                                m_out->headType() != headTypeWithoutPulseStop));
    // Follows fillScreenParams, which has already put a reading under the sum's keys.
    addUnstartedRunParams(params);
    params.push_back(startStopCommand());
    params.push_back(ScreenParamValue::fromCommand(
        ScreenKey::ResetCommand, command(StringManager::loadString(resetText), [this] { reset(); })));
    params.push_back(ScreenParamValue::fromCommand(
        ScreenKey::StopManualCommand,
        command(StringManager::loadString(manualText), [this] { selectManual(); })));
    for (std::size_t row = 0; row < std::size(timeouts); ++row) {
        // The row is captured by value: the command runs long after this loop and its variable are
        // gone.
        params.push_back(ScreenParamValue::fromCommand(
            timeoutKey(row), command(StringManager::loadString(timeouts[row].label),
                                     [this, row] { selectTimeout(row); })));
    }
    for (std::size_t position = 0; position < std::size(pulseCounts); ++position) {
        params.push_back(ScreenParamValue::fromCommand(
            pulsesKey(position), command(std::to_wstring(pulseCounts[position]),
                                         [this, position] { selectPulses(position); })));
    }
    // Needs the rule as corrected at the top, so that a count the head cannot stop at is not
    // offered as the stop in force.
    addStopMethodParams(params);
    sendScreen(Ui::exposureScreen, std::move(params));
    initRun();
}

// The head's run and m_lastRecord are cleared together. A record left from the earlier run would
// otherwise be used as the point before the limit when the next run's figures are corrected.
void UiManagerExposureScreenState::initRun() {
    m_out->exposureInit();
    m_lastRecord = emptyRecord();
}

// The caption names what the next press does, so callers set m_running first and build the command
// afterwards.
Ui::ScreenParam UiManagerExposureScreenState::startStopCommand() {
    return ScreenParamValue::fromCommand(
        ScreenKey::StartStopCommand,
        command(StringManager::loadString(m_running ? stopText : startText), [this] { startStop(); }));
}

// Pressing Stop only pauses the head and Start does not clear it, unlike on the dosage screen: a
// fresh run needs Reset, or a limit that was reached. The flags change before the parameters are
// built, since both the caption and the handling of later records depend on them.
void UiManagerExposureScreenState::startStop() {
    m_running = !m_running;
    setStopped(!m_running);
    Params params{startStopCommand()};
    if (!m_running) {
        // After a stop newDisplayReading and newPulse send nothing more, so this is the last
        // chance to bring the sum up to the last record.
        addFinalSum(params);
    }
    sendParams(std::move(params));
    if (m_running) {
        m_out->exposureRun();
    } else {
        m_out->exposurePause();
    }
}

// Lifts the stopped flag as well, so that records are shown again, and drops the shown record,
// which would otherwise bring the old sum back at the next fillScreenParams and keep
// newDisplayReading silent.
void UiManagerExposureScreenState::reset() {
    initRun();
    m_running = false;
    setStopped(false);
    setShownRecord(std::nullopt);
    Params params;
    addUnstartedRunParams(params);
    params.push_back(startStopCommand());
    sendParams(std::move(params));
}

void UiManagerExposureScreenState::selectManual() {
    m_rule.method = Exposure::manualStop;
    sendStopMethod();
}

// Only the method and its own limit change; the pulse count in the rule is kept, as selectPulses
// keeps the seconds.
void UiManagerExposureScreenState::selectTimeout(std::size_t row) {
    m_rule.method = Exposure::timeoutStop;
    m_rule.seconds = timeouts[row].seconds;
    sendStopMethod();
}

void UiManagerExposureScreenState::selectPulses(std::size_t position) {
    m_rule.method = Exposure::pulseCountStop;
    m_rule.pulses = pulseCounts[position];
    sendStopMethod();
}

void UiManagerExposureScreenState::sendStopMethod() {
    Params params;
    addStopMethodParams(params);
    sendParams(std::move(params));
}

// The caption of the stop in force, and the rows its lists open on: the stop in force, or
// "Manual" and the first count where the list does not hold it. The Time list counts its
// "Manual" row.
void UiManagerExposureScreenState::addStopMethodParams(Params& params) const {
    std::wstring caption = StringManager::loadString(manualText);
    std::size_t timeRow = 0;
    std::size_t pulsesRow = 0;
    if (m_rule.method == Exposure::timeoutStop) {
        const std::size_t row = positionOf(
            timeouts, [&](const TimeoutChoice& c) { return c.seconds == m_rule.seconds; });
        caption = StringManager::loadString(timeouts[row].label);
        timeRow = firstTimeoutRow + row;
    } else if (m_rule.method == Exposure::pulseCountStop) {
        caption = (boost::wformat(L"%d %s") % m_rule.pulses % StringManager::loadString(pulsesText))
                      .str();
        pulsesRow = positionOf(pulseCounts, [&](int count) { return count == m_rule.pulses; });
    }
    params.push_back(textParam(ScreenKey::StopMethodCaption, std::move(caption)));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::StopMethodIndex, m_rule.method));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::StopTimeoutMethodIndex,
                                                  static_cast<double>(timeRow)));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::StopPulsesMethodIndex,
                                                  static_cast<double>(pulsesRow)));
}

// A stopped run keeps its last bar and status too, not just its sum.
void UiManagerExposureScreenState::newReading() {
    if (showsNews()) UiManagerMeasurementScreenState::newReading();
}

// The record is taken as a copy because a run that overshoots its limit has its figures replaced
// before they are shown.
void UiManagerExposureScreenState::newPulse() {
    HeadPulse record = m_out->lastPulse();
    // A status word ("OVER", "WAITING") carries no figures of the run: the run's stay shown.
    if (!showsNews() || record.status != 0) {
        return;
    }
    Params params;
    // While the host runs the exposure the limit is not looked at, and its records are only shown
    // and remembered.
    if (!m_out->isPcExposureRunning() && Exposure::reachesLimit(m_rule, record)) {
        m_running = false;
        setStopped(true);
        params.push_back(startStopCommand());
        // A record can arrive beyond the limit, as the head reports at its own pace. The
        // correction needs both this record and the one before it, so it must come before initRun,
        // which empties m_lastRecord.
        if (Exposure::passesLimit(m_rule, record)) {
            record = Exposure::calculateProportionality(m_rule, record, m_lastRecord);
        }
        // The head starts again from nothing, while the stopped flag set above keeps the cleared
        // run's records from overwriting the final figures.
        initRun();
    } else {
        // Kept only while no limit has stopped the run, so that it is the last record before the
        // limit.
        m_lastRecord = record;
    }
    // The sum comes with its record: the display's reading may be a status word in between.
    addSumParams(params, record.value);
    params.push_back(pulsesParam(record));
    // Stores the corrected record, so a later redraw shows the same sum as this one.
    setShownRecord(record);
    params.push_back(timeParam(elapsedSeconds(record)));
    sendParams(std::move(params));
}

void UiManagerDosageScreenState::show() {
    refreshRangeExponents();
    Params params;
    fillScreenParams(params);
    addUnstartedRunParams(params);
    params.push_back(startStopCommand());
    sendScreen(Ui::dosageScreen, std::move(params));
    m_out->exposureInit();
}

// As on the exposure screen, m_running must already hold the new state.
Ui::ScreenParam UiManagerDosageScreenState::startStopCommand() {
    return ScreenParamValue::fromCommand(
        ScreenKey::StartStopCommand,
        command(StringManager::loadString(m_running ? stopText : startText), [this] { startStop(); }));
}

void UiManagerDosageScreenState::startStop() {
    m_running = !m_running;
    // Set before the call to newReading below, which would return at once without it.
    m_showReadings = m_running;
    setStopped(!m_running);
    if (m_running) {
        if (m_overSeen) {
            // The status shown may be the last run's "OVER": judge the reading again.
            m_overSeen = false;
            newReading();
        }
        // Only the time goes back to zero at once; the sum and the pulses follow with the first
        // record of the new dose.
        sendParams({startStopCommand(), timeParam(0)});
        // Lets the display reading through again until that first record arrives.
        setShownRecord(std::nullopt);
        // Every start begins a new dose.
        m_out->exposureInit();
        m_out->exposureRun();
    } else {
        Params params{startStopCommand()};
        addFinalSum(params);
        sendParams(std::move(params));
        m_out->exposurePause();
    }
}

// Replaces the base's version: live readings go out only during a dose that was started here, and
// without a reading level. Before the first Start and after a stop the bar and the status stay as
// they are.
void UiManagerDosageScreenState::newReading() {
    if (!m_showReadings) {
        return;
    }
    const HeadReading reading = m_out->currentReading();
    if (reading.status == 1 || reading.status == 2 || reading.status == 3 || reading.status == 10 ||
        reading.status == 11) {
        // Remembered until the next Start, which then sends a fresh status in place of the one
        // left on the screen.
        m_overSeen = true;
    }
    sendParams({
        ScreenParamValue::fromDouble(ScreenKey::GraphicReading, reading.value),
        ScreenParamValue::fromTimeStamp(ScreenKey::TimeStamp, CTimeStamp(reading.time)),
        ScreenParamValue::fromString(ScreenKey::ReadingStatus, readingStatusText(reading.status)),
    });
}

void UiManagerDosageScreenState::newPulse() {
    const HeadPulse record = m_out->lastPulse();
    if (!showsNews() || record.status != 0) {
        return;
    }
    Params params;
    // The limit is tested in whole seconds: 35999 tenths count as 3599 s and go on, 36000 tenths
    // are 3600 s and stop the dose. A run of the host goes on past it.
    if (!m_out->isPcExposureRunning() && elapsedSeconds(record) >= longestDoseSeconds) {
        m_running = false;
        m_showReadings = false;
        setStopped(true);
        params.push_back(startStopCommand());
        // Only a pause: the head's run is cleared at the next Start. The record that reached the
        // limit is still shown below, as it came and without correction.
        m_out->exposurePause();
    }
    addSumParams(params, record.value);
    params.push_back(pulsesParam(record));
    params.push_back(timeParam(elapsedSeconds(record)));
    setShownRecord(record);
    sendParams(std::move(params));
}
