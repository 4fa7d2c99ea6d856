/*
 * Turns the head's readings into the figures the screens show. Samples, pulses and readings all
 * pass through processReading(), which feeds m_function and tracks the pulse frequency or
 * energy-ready state. The screens are only notified; they then fetch values through the getters.
 * refresh() drives the fast figures and updateDisplay() the averaged ones, by timer or at once
 * with each reading, depending on the head's reading kind. A third timer notices a silent head and
 * makes the getters answer "no reading". The function settings are loaded on construction and
 * stored on destruction, so the head must outlive this object.
 */
#include "meter/app/BrainCalculations.h"

#include <cmath>
#include <limits>
#include <utility>

#include "meter/core/NumberFormatting.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"

namespace {

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// About fifteen refreshes a second, independent of how fast the head sends.
constexpr std::uint32_t refreshPeriodMs = 66;
constexpr std::uint32_t displayPeriodMs = 500;
constexpr std::uint32_t fastDisplayPeriodMs = 200;
// An averaging period is covered by intervals of half a second.
constexpr int averagingIntervalMs = 500;
// Without a reading for this long the pulse frequency is unknown again.
constexpr std::uint64_t frequencyTimeoutUs = 1000000;
// A head sends about ten lines a second, also while it waits for a pulse: after a second without
// any (ten of its periods) it has stopped sending. The watch looks four times a second, so the
// screens hear of it between one and one and a quarter seconds after the last line.
constexpr std::uint64_t silenceMs = 1000;
constexpr std::uint32_t silenceWatchMs = 250;
// Flag bits in a sample: one covers x and y together, the other the size alone.
constexpr std::uint32_t xyInvalid = 0x8000;
constexpr std::uint32_t sizeInvalid = 0x80000000;
constexpr int waitingForPulse = 7;

// Status 1 is not listed: rangeChecked() puts it on readings above the full scale. These statuses
// carry no usable value, and processReading() replaces it with infinity.
bool isOutOfRange(std::int32_t status) {
    return status == 2 || status == 3 || status == 4 || status == 10 || status == 11;
}

bool isExposureMode(int mode) { return mode == 4 || mode == 10; }

}  // namespace

// The reading kind chooses the rhythm. Kind 0 has no display timers and refreshes with each
// reading; the others refresh every 66 ms and update the averaged figure every 500 ms, or every
// 200 ms for the last group when no averaging is set. The timer callbacks capture this, so the
// object must stay where it was built.
BrainCalculations::BrainCalculations(AmManager& head, TimerInterface& timers,
                                     MeasurementListener& screens, bool statisticsEnabled)
    : m_head(head),
      m_screens(screens),
      m_refreshTimer(timers),
      m_displayTimer(timers),
      m_silenceTimer(timers) {
    m_pulse.frequency = noValue;
    const int kind = m_head.readingKind();
    loadSettings();
    m_refreshTimer.stop();
    m_displayTimer.stop();
    m_refreshEveryReading = false;
    m_function.setDbmOn(dbmRange());
    m_function.setStatisticsEnabled(statisticsEnabled);
    const int average = CalculationFunction::averageStatus(mode(), m_head.headType()) == 1
                            ? m_head.averageValue()
                            : 0;
    switch (kind) {
    case 0:
        m_function.setIntervals(0);
        m_refreshEveryReading = true;
        m_pulseState = EnergyReadyInfo{};
        break;
    case 1:
        m_refreshTimer.start([this] { refresh(); }, refreshPeriodMs, true);
        // The averaging period is in milliseconds, so 3000 gives 6 intervals of 500. Without
        // averaging a single interval is used.
        m_function.setIntervals(average != 0 ? average / averagingIntervalMs : 1);
        m_displayTimer.start([this] { updateDisplay(); }, displayPeriodMs, true);
        break;
    default:
        m_refreshTimer.start([this] { refresh(); }, refreshPeriodMs, true);
        if (average == 0) {
            m_displayTimer.start([this] { updateDisplay(); }, fastDisplayPeriodMs, true);
        } else {
            m_function.setIntervals(average / averagingIntervalMs);
            m_displayTimer.start([this] { updateDisplay(); }, displayPeriodMs, true);
        }
        m_pulseState = FrequencyInfo{noValue};
        engageDisplayExponent();
        break;
    }
    // Silence is counted from construction, so a head that never sends anything is noticed as
    // well.
    m_lastHeardMs = m_clock.milliseconds();
    m_silenceTimer.start([this] { watchSilence(); }, silenceWatchMs, true);
}

// Storing asks the head for its mode and type, so it must still exist at this point.
BrainCalculations::~BrainCalculations() {
    storeSettings();
    m_displayExponent.reset();
}

void BrainCalculations::loadSettings() {
    using namespace ParameterId;
    // The previous mode is read before it is overwritten, because the status functions need both
    // to decide whether a stored offset or reference still applies. Where it does not, m_function
    // keeps its initial value.
    const int previousMode = ParameterStore::getInt(functionsMeasuringMode, 0);
    ParameterStore::setInt(functionsMeasuringMode, mode(), true);
    if (CalculationFunction::offsetStatus(mode(), previousMode, m_head.headType()) == 1) {
        m_function.setOffset(ParameterStore::getDouble(functionOffset, 0.0));
    }
    m_function.setScaleFactor(ParameterStore::getDouble(functionScaleFactor, 1.0));
    if (CalculationFunction::referenceStatus(mode(), previousMode, dbmRange()) == 1) {
        m_function.setNormalizeReference(ParameterStore::getDouble(functionReference, 0.0));
    }
    if (CalculationFunction::densityStatus(mode(), dbmRange()) == 1) {
        // The shape numbers match those storeSettings() writes: 1 for a rectangle, 2 for a circle.
        // Any other number leaves the density off.
        switch (ParameterStore::getInt(densityShape, 0)) {
        case 1:
            m_function.setDensity(Density::Rectangle{ParameterStore::getDouble(densityWidth, 1.0),
                                                      ParameterStore::getDouble(densityHeight, 1.0)});
            break;
        case 2:
            m_function.setDensity(Density::Circle{ParameterStore::getDouble(densityDiameter, 1.0)});
            break;
        default:
            break;
        }
    }
}

// Passes the current mode as the previous one too, since no mode change is involved here. A
// function that the mode does not offer is not written, so its stored value waits for a mode that
// does.
void BrainCalculations::storeSettings() {
    using namespace ParameterId;
    if (CalculationFunction::offsetStatus(mode(), mode(), m_head.headType()) != 0) {
        ParameterStore::setDouble(functionOffset, m_function.offset(), true);
    }
    ParameterStore::setDouble(functionScaleFactor, m_function.scaleFactor(), true);
    if (CalculationFunction::referenceStatus(mode(), mode(), dbmRange()) != 0) {
        ParameterStore::setDouble(functionReference, m_function.normalizeReference(), true);
    }
    if (CalculationFunction::densityStatus(mode(), dbmRange()) == 0) {
        return;
    }
    const DensitySetting& density = m_function.densitySetting();
    if (const auto* rectangle = boost::get<Density::Rectangle>(&density)) {
        ParameterStore::setDouble(densityWidth, rectangle->width, true);
        ParameterStore::setDouble(densityHeight, rectangle->height, true);
        ParameterStore::setInt(densityShape, 1, true);
    } else if (const auto* circle = boost::get<Density::Circle>(&density)) {
        ParameterStore::setDouble(densityDiameter, circle->diameter, true);
        ParameterStore::setInt(densityShape, 2, true);
    } else {
        // Only the shape is cleared; the stored width, height and diameter remain.
        ParameterStore::setInt(densityShape, 0, true);
    }
}

// The common path of everything the head sends. Only status 0, the out-of-range statuses and 8
// reach the statistics; the rest, such as 7 for waiting, still count as a sign of life.
void BrainCalculations::processReading(const HeadReading& reading) {
    m_heard = true;
    // Ends the silence before the screens are told of anything, because the getters answer "no
    // reading" while it is set.
    m_silent = false;
    if (auto* frequency = boost::get<FrequencyInfo>(&m_pulseState)) {
        // Marks that a reading came; refresh() turns the mark into a time for the timeout.
        frequency->pending = true;
        if (std::isfinite(reading.frequency)) {
            // Values below 0.5 count as zero: 0.4 is shown as 0, while 0.5 stays. A reading
            // without a frequency leaves the previous one in place.
            frequency->value = reading.frequency < 0.5 ? 0.0 : reading.frequency;
        }
    } else if (auto* energy = boost::get<EnergyReadyInfo>(&m_pulseState)) {
        const bool ready = reading.status == waitingForPulse;
        // The screens are told only when the state flips, not with each of the head's lines.
        if (ready != energy->ready) {
            energy->ready = ready;
            m_screens.energyReadyChanged();
        }
    }
    if (reading.status == 0) {
        m_function.newReading(reading);
        m_screens.readingArrived();
    } else if (isOutOfRange(reading.status) || reading.status == 8) {
        // An out-of-range reading counts as infinitely large; an unfinished sum has no value.
        HeadReading replaced;
        replaced.time = reading.time;
        replaced.channelValue = noValue;
        replaced.value = reading.status == 8 ? noValue : infinity;
        replaced.status = reading.status;
        replaced.frequency = noValue;
        m_function.newReading(replaced);
        m_screens.readingArrived();
    }
    // The first reading of a measurement, or the first after a silence, reaches the number as
    // soon as the bar: the screens show a reading whole or not at all.
    if (m_refreshEveryReading || std::exchange(m_nothingShown, false)) {
        // With m_refreshEveryReading set, the condition stops before the exchange, so
        // m_nothingShown is not cleared; each reading refreshes anyway.
        refreshAll();
    }
}

void BrainCalculations::newReading(const HeadReading& reading) { processReading(reading); }

void BrainCalculations::newSample(const HeadSample& sample) {
    if (sample.hasPosition) {
        // A set bit means invalid. The position is stored and announced before the reading, so the
        // screens have it when processReading() notifies them.
        const bool xyValid = (sample.flags & xyInvalid) == 0;
        m_position.x = xyValid ? sample.x : noValue;
        m_position.y = xyValid ? sample.y : noValue;
        m_position.size = (sample.flags & sizeInvalid) == 0 ? sample.size : noValue;
        m_position.time = sample.time;
        m_screens.newPositionReading();
    }
    processReading(sample);
}

void BrainCalculations::newPulse(const HeadPulse& pulse) {
    // Stored before processReading(), so that screens refreshed from there already get this pulse
    // from lastPulse().
    m_pulse = pulse;
    processReading(pulse);
    // The screens hear of the pulse last: an exposure that reaches its limit there initialises
    // the head's exposure, which ends these statistics (and this object) at once.
    m_screens.newPulse();
}

// The display exponent comes first: if it changes, it sets m_settingsChanged, and the screens then
// hear of the new scale before the reading drawn on it.
void BrainCalculations::refresh() {
    const HeadReading last = m_function.lastReading();
    if (last.status == 0) {
        updateDisplayExponent(last.channelValue);
    }
    if (m_settingsChanged) {
        m_settingsChanged = false;
        m_screens.measurementSettingsChanged();
    }
    m_screens.newReading();
    if (auto* frequency = boost::get<FrequencyInfo>(&m_pulseState)) {
        const std::uint64_t now = m_clock.microseconds();
        if (frequency->pending) {
            // The time is that of the refresh which saw the reading, not of the reading itself, so
            // the timeout can run up to one refresh period longer.
            frequency->time = now;
            frequency->pending = false;
        } else if (now - frequency->time > frequencyTimeoutUs) {
            frequency->value = noValue;
        }
        m_screens.frequencyChanged();
    }
}

void BrainCalculations::updateDisplay() {
    // Closes the current averaging interval, so every call counts as a step of the average, also
    // the extra ones through refreshAll().
    m_function.closeInterval();
    if (m_settingsChanged) {
        m_settingsChanged = false;
        m_screens.measurementSettingsChanged();
    }
    m_screens.newDisplayReading();
}

void BrainCalculations::refreshAll() {
    refresh();
    updateDisplay();
}

// What the head told last stays in the statistics and the log; the screens show it no more. The
// position, the pulse frequency and the energy-ready state are the head's news as well.
void BrainCalculations::watchSilence() {
    const std::uint64_t now = m_clock.milliseconds();
    // A reading leaves only a flag, and its time is taken at the next look. A line just after one
    // look is dated 250 ms later, so its silence is noticed about 1250 ms after it came.
    if (std::exchange(m_heard, false)) {
        m_lastHeardMs = now;
        return;
    }
    // While m_silent is set the screens are not told again; the next reading clears it.
    if (m_silent || now - m_lastHeardMs < silenceMs) {
        return;
    }
    // Set before the screens are notified, since they fetch their values at once and must get "no
    // reading". m_nothingShown makes the next reading refresh everything without waiting for a
    // timer.
    m_silent = true;
    m_nothingShown = true;
    m_position.x = m_position.y = m_position.size = noValue;
    if (auto* frequency = boost::get<FrequencyInfo>(&m_pulseState)) {
        frequency->value = noValue;
        m_screens.frequencyChanged();
    } else if (auto* energy = boost::get<EnergyReadyInfo>(&m_pulseState); energy && energy->ready) {
        energy->ready = false;
        m_screens.energyReadyChanged();
    }
    m_screens.newReading();
    m_screens.newDisplayReading();
    m_screens.newPositionReading();
}

HeadReading BrainCalculations::noReading() const {
    HeadReading none;
    // Keeps the time of the last real reading; only the values become unknown.
    none.time = m_function.lastReading().time;
    none.channelValue = noValue;
    none.value = noValue;
    none.frequency = noValue;
    return none;
}

// Averages from before the change must not mix with later values. The screens are not told here:
// the mark is picked up by the next refresh() or updateDisplay(), which without display timers
// means the next reading.
void BrainCalculations::rangeChanged() {
    m_function.resetMovingAverage();
    const double headOffset = m_function.headOffset();
    // A head offset larger than the full scale no longer fits the range and is dropped: with a
    // full scale of 3, an offset of -4 goes and one of -2 stays.
    if (std::isfinite(headOffset) && std::fabs(headOffset) > currentRangeScale().channelValue) {
        m_function.setHeadOffset(noValue);
    }
    m_settingsChanged = true;
}

// The display has its own scale only while the chosen range text is in the head's units. An
// exponent already in use is kept, so that calling this again does not make the scale jump.
void BrainCalculations::engageDisplayExponent() {
    const RangeSetting* range = m_head.headSettings().range;
    const int index = range != nullptr ? range->currentIndex() : -1;
    const bool inHeadUnits = index >= 0 && index < static_cast<int>(range->values().size()) &&
                             parseNumberWithPrefix(range->values()[index]).unit == m_head.units();
    if (!inHeadUnits) {
        m_displayExponent.reset();
    } else if (!m_displayExponent) {
        m_displayExponent = 0;
    }
}

void BrainCalculations::updateDisplayExponent(double value) {
    if (!m_displayExponent || !std::isfinite(value)) {
        return;
    }
    // The full scale rises as soon as a value reaches it and falls only below 90 % of the lower
    // one, so a value near a scale edge does not make the scale flicker.
    const auto [up, down] = displayExponentPair(value, 3000, 2700);
    // Suppose a value gives up 0 and down 3: an exponent of 0 stays 0 and one of 3 stays 3. This
    // is the band in which neither side moves.
    const int exponent = *m_displayExponent <= up ? up : down;
    if (exponent != *m_displayExponent) {
        m_displayExponent = exponent;
        // Called only on a real change, because it restarts the moving average.
        rangeChanged();
    }
}

// On AUTO the head ranges by itself: the figures follow the range it reports being on.
double BrainCalculations::currentRangeFullScale() const { return m_head.rangeInUseText().value; }

HeadReading BrainCalculations::rangeScale(double fullScale) const {
    HeadReading scale;
    scale.time = 0;
    scale.channelValue = fullScale;
    // channelValue keeps the plain full scale for comparing with raw readings, while value has the
    // math functions applied, as the shown numbers have.
    scale.value = m_function.applyToRangeScale(fullScale);
    scale.status = 0;
    scale.frequency = noValue;
    return scale;
}

HeadReading BrainCalculations::currentRangeScale() const {
    if (m_displayExponent) {
        // Exponent 3 gives a full scale of 3000 and exponent 0 gives 3.
        return rangeScale(3000.0 * std::pow(10.0, *m_displayExponent - 3));
    }
    return rangeScale(currentRangeFullScale());
}

HeadReading BrainCalculations::baseRangeScale() const { return rangeScale(m_head.rangeText().value); }

HeadReading BrainCalculations::lastRangeScale() const {
    return rangeScale(m_head.lastRangeText().value);
}

// The order of the tests is the precedence. The first two depend on the head alone and so work
// with null calculations. Normalizing and density come before the scale factor, which may be set
// beside either of them.
std::int32_t BrainCalculations::activeMathFunction(const AmManager& head,
                                                   const BrainCalculations* calculations) {
    if (head.isRangeNumberMinus2()) return 1;
    if (isExposureMode(head.measuringMode())) return 2;
    if (calculations == nullptr) return 0;
    const CalculationFunction& function = calculations->m_function;
    if (std::isfinite(function.normalizeReference())) return 4;
    if (function.densitySetting().which() != 0) return 5;
    if (std::isfinite(function.scaleFactor())) return 3;
    return 0;
}

HeadReading BrainCalculations::averagedReading() const {
    return m_silent ? noReading() : m_function.displayReading();
}

HeadReading BrainCalculations::currentReading() const {
    if (m_silent) {
        return noReading();
    }
    return rangeChecked(m_function.lastReading());
}

// Works on its own copy of the reading. Only a good reading is checked, and neither dBm values nor
// accumulated exposures are measured against a range.
HeadReading BrainCalculations::rangeChecked(HeadReading reading) const {
    if (reading.status != 0 || m_function.isDbmOn() || activeMathFunction(m_head, this) == 2) {
        return reading;
    }
    // On AUTO a reading is over range above the head's highest range only: a reading that has
    // just moved the head to a higher range is not over range while its report is on its way.
    std::optional<double> fullScale;
    if (m_head.isRangeNumberMinus1()) {
        fullScale = m_head.rangeText().value;
    } else if (!m_displayExponent) {
        fullScale = currentRangeFullScale();
    }
    // With a full scale of 3, a reading of 3.2 gets status 1 and one of exactly 3 stays good. The
    // raw channel value is compared, so a scale factor or offset does not cause an over-range.
    // With a display exponent and no AUTO there is no limit to compare with.
    if (fullScale && reading.channelValue > *fullScale) {
        reading.status = 1;
    }
    return reading;
}

double BrainCalculations::frequency() const {
    const auto* frequency = boost::get<FrequencyInfo>(&m_pulseState);
    return frequency != nullptr ? frequency->value : noValue;
}

bool BrainCalculations::isEnergyReady() const {
    const auto* energy = boost::get<EnergyReadyInfo>(&m_pulseState);
    return energy != nullptr && energy->ready;
}

bool BrainCalculations::isAverageAvailable() const {
    return CalculationFunction::averageStatus(mode(), m_head.headType()) != 0;
}

bool BrainCalculations::isOffsetAvailable() const {
    return CalculationFunction::offsetStatus(mode(), mode(), m_head.headType()) != 0;
}

// Normalizing and density exclude each other: each is offered only while the other is off, as
// isDensityAvailable() shows from its side.
bool BrainCalculations::isNormalizeAvailable() const {
    return m_function.densitySetting().which() == 0 &&
           CalculationFunction::referenceStatus(mode(), mode(), dbmRange()) != 0;
}

bool BrainCalculations::isDensityAvailable() const {
    return std::isnan(m_function.normalizeReference()) &&
           CalculationFunction::densityStatus(mode(), dbmRange()) != 0;
}

void BrainCalculations::zeroFromReading() {
    m_function.zeroFromReading();
    refreshAll();
    // If the reading gave no usable zero, the offset is not finite and the head is not sent one.
    if (std::isfinite(m_function.headOffset())) {
        m_head.setOffset(m_function.headOffset());
    }
}

void BrainCalculations::clearHeadOffset() {
    m_function.setHeadOffset(noValue);
    m_head.clearOffset();
    refreshAll();
}

// Without a refreshAll(), the new offset appears with the next regular refresh.
void BrainCalculations::setOffset(double value) {
    m_function.setOffset(value);
    rangeChanged();
}

// The refresh shows the effect at once; rangeChanged() then restarts the average and marks the
// settings as changed for the next refresh. The other function setters that call both keep this
// order.
void BrainCalculations::setOffsetFromReading() {
    m_function.setOffsetFromReading();
    refreshAll();
    rangeChanged();
}

void BrainCalculations::clearOffset() {
    m_function.setOffset(noValue);
    refreshAll();
    rangeChanged();
}

void BrainCalculations::setScaleFactor(double value) {
    m_function.setScaleFactor(value);
    refreshAll();
    rangeChanged();
}

void BrainCalculations::setNormalizeReference(double value) {
    m_function.setNormalizeReference(value);
    refreshAll();
    rangeChanged();
}

void BrainCalculations::setNormalizeFromReading() {
    m_function.setNormalizeFromReading();
    refreshAll();
    rangeChanged();
}

void BrainCalculations::clearNormalize() {
    // NaN switches normalizing off, which also makes density available again.
    m_function.setNormalizeReference(noValue);
    refreshAll();
    rangeChanged();
}

void BrainCalculations::setDensity(const DensitySetting& setting) {
    m_function.setDensity(setting);
    rangeChanged();
}

// The dBm methods do not call rangeChanged(): the moving average goes on and no settings change is
// announced.
void BrainCalculations::setDbmReference(double value) { m_function.setDbmReference(value); }

void BrainCalculations::setDbmFromReading() {
    m_function.setDbmFromReading();
    refreshAll();
}

void BrainCalculations::clearDbm() {
    m_function.setDbmReference(noValue);
    refreshAll();
}
