/*
 * Turns the head's readings, range and settings into the parameters a measurement screen draws,
 * and handles its zoom and offset commands. enter starts the measurement and has show send the
 * whole screen; after that the callbacks send the parameters they affect. Readings and scale
 * labels are formatted with exponents that refreshRangeExponents takes from the range, so it has
 * to run before them. Readings are fetched through graphicReading and displayReading, which prefer
 * held figures to the live measurement. The scale methods do the same, but put a zoom before both.
 */
#include "meter/screens/measurement/UiManagerMeasurementScreenState.h"

#include <cmath>
#include <limits>
#include <utility>


#include "meter/core/NumberFormatting.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/measurement/MeasurementTexts.h"

namespace {

using Ui::ScreenParamValue;

constexpr UINT zoomText = 10129;
constexpr UINT offsetText = 10066;
constexpr UINT dbOffsetText = 10021;
constexpr UINT offsetLabelText = 10067;
constexpr UINT dbOffsetLabelText = 10022;
constexpr UINT disabledText = 10029;
constexpr UINT circleText = 10283;
constexpr UINT rectangleText = 10282;
constexpr UINT triggerText = 10105;

// A measurement screen sends about seventy parameters (a log display a few more): room for them
// all at once, rather than moving the list each time it grows.
constexpr std::size_t paramsRoom = 80;

// The head type whose settings menu never takes the large font.
constexpr std::int32_t headTypeWithoutLargeFont = 11;

Ui::ScreenParam textParam(const std::wstring& key, std::wstring text) {
    return ScreenParamValue::fromString(key, Ui::UiString(std::move(text)));
}

// The general form: "10mm", "11.3mm".
std::wstring millimetres(double value) { return formatGeneral(value) + L"mm"; }

// What a screen shows where it has no reading: no number, no bar.
HeadReading noReading() {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    HeadReading reading;
    reading.channelValue = none;
    reading.value = none;
    return reading;
}

}  // namespace

UiManagerMeasurementScreenState::UiManagerMeasurementScreenState(UiManager& manager)
    : UiManager::State(manager, UiManager::measurement) {}

// Gives the mode stored at the current index, not the index itself. A head without a mode setting
// and an index outside the list both give no value, which enter and sensorChanged read as mode 1.
std::optional<std::int32_t> UiManagerMeasurementScreenState::headMeasuringMode(
    UiManagerOutInterface& out) {
    const MeasuringModeSetting* setting = out.headSettings().mode;
    if (setting == nullptr) {
        return std::nullopt;
    }
    const std::int32_t index = setting->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= setting->modes().size()) {
        return std::nullopt;
    }
    return setting->modes()[static_cast<std::size_t>(index)];
}

Ui::ScreenParam UiManagerMeasurementScreenState::zeroGraphicReading() {
    return ScreenParamValue::fromDouble(ScreenKey::GraphicReading, 0.0);
}

// The measurement is started before show, because show reads the range and a stopped measurement
// has none.
void UiManagerMeasurementScreenState::enter() {
    m_measuringMode = headMeasuringMode(*m_out).value_or(1);
    // The exponents start from 0, and refreshRangeExponents, called from show, compares the first
    // range with that.
    m_rangeExponent = 0;
    m_rawRangeExponent = 0;
    m_showReadingLevel = ParameterStore::getInt(ParameterId::readingLevelsOn, 0) != 0;
    // The limits are stored as percentages and used as fractions of the range: the defaults 30, 60
    // and 90 become 0.3, 0.6 and 0.9.
    m_levelLimits = {ParameterStore::getInt(ParameterId::readingLevel1, 30) * 0.01,
                     ParameterStore::getInt(ParameterId::readingLevel2, 60) * 0.01,
                     ParameterStore::getInt(ParameterId::readingLevel3, 90) * 0.01};
    m_out->startMeasurement(true);
    show();
}

void UiManagerMeasurementScreenState::exit() {
    m_out->stopMeasurement();
}

// Sends the bar's value with its time and status. The number is left to newDisplayReading, which
// comes at its own rate and uses the averaged reading.
void UiManagerMeasurementScreenState::newReading() {
    const HeadReading reading = graphicReading();
    Params params{
        ScreenParamValue::fromDouble(ScreenKey::GraphicReading, reading.value),
        ScreenParamValue::fromTimeStamp(ScreenKey::TimeStamp, CTimeStamp(reading.time)),
        ScreenParamValue::fromString(ScreenKey::ReadingStatus, readingStatusText(reading.status)),
    };
    // The level is sent only when levels are switched on; otherwise the view keeps the 0.0 from
    // fillScreenParams.
    if (m_showReadingLevel) {
        params.push_back(
            ScreenParamValue::fromDouble(ScreenKey::GraphicReadingLevel, readingLevel(reading.value)));
    }
    sendParams(std::move(params));
}

void UiManagerMeasurementScreenState::newDisplayReading() {
    const HeadReading reading = displayReading();
    // Statuses 2 to 4 still carry a figure when the exposure function is active. With status 3 the
    // number is written there, while under another function it is blanked.
    const bool exposureStatus = reading.status >= 2 && reading.status <= 4 &&
                                m_out->activeMathFunction() == ReadingFormat::exposure;
    // Left empty for the remaining statuses, so that number and unit are cleared and no old figure
    // stays beside the status text.
    FormattedNumber number;
    if (reading.status == 0 || reading.status == 1 || exposureStatus) {
        number = formatReading(reading.value);
    }
    Params params{
        textParam(ScreenKey::NumericReading, number.value),
        textParam(ScreenKey::ReadingUnits, number.unit),
    };
    if (m_showReadingLevel) {
        params.push_back(
            ScreenParamValue::fromDouble(ScreenKey::NumericReadingLevel, readingLevel(reading.value)));
    }
    sendParams(std::move(params));
}

// Exactly 0 shows the trigger text, a finite value the frequency, and NaN or infinity an empty
// text, which clears the old one.
void UiManagerMeasurementScreenState::frequencyChanged() {
    const double hertz = m_out->frequency();
    std::wstring text;
    if (hertz == 0.0) {
        text = StringManager::loadString(triggerText);
    } else if (std::isfinite(hertz)) {
        text = formatFrequency(hertz);
    }
    sendParams({textParam(ScreenKey::Frequency, text)});
}

void UiManagerMeasurementScreenState::energyReadyChanged() {
    sendParams({ScreenParamValue::fromBool(ScreenKey::EnergyReady, m_out->isEnergyReady())});
}

// The order matters: the exponents come first, as the offset, the scale and both readings are
// formatted with them. The commands are sent last because refreshRangeExponents may have dropped
// the zoom and the active function may have changed, which alters their state.
void UiManagerMeasurementScreenState::measurementSettingsChanged() {
    refreshRangeExponents();
    sendOffsetParams();
    resetTracking();
    newReading();
    newDisplayReading();
    // Energy and frequency exclude each other here: only the one that applies is sent.
    if (m_out->isEnergyReady()) {
        energyReadyChanged();
    } else {
        frequencyChanged();
    }
    sendParams({
        ScreenParamValue::fromCommand(ScreenKey::ZoomCommand, zoomCommand()),
        ScreenParamValue::fromCommand(ScreenKey::OffsetCommand, offsetCommand()),
        ScreenParamValue::fromOptionalCommand(ScreenKey::dBOffsetCommand, dbOffsetCommand()),
    });
}

void UiManagerMeasurementScreenState::sensorChanged() {
    const std::optional<std::int32_t> mode = headMeasuringMode(*m_out);
    // The mode is compared with the one noted in enter, with the same fallback of 1. A head that
    // has no mode setting does not cause a change of screen.
    if (m_out->headSettings().mode != nullptr && mode.value_or(1) != m_measuringMode) {
        goToMeasurementScreen();
        // Another mode may need another screen, so nothing more is sent from this one.
        return;
    }
    refreshRangeExponents();
    Params params;
    fillScreenParams(params);
    sendNewScreen(std::make_unique<ToUiModule::SetScreenParams>(std::move(params), true));
}

void UiManagerMeasurementScreenState::resetTracking() {
    sendScale();
}

// Fills the list shared by the measurement screens. It only reads state, so refreshRangeExponents
// must have run; subclasses add their own parameters after it.
void UiManagerMeasurementScreenState::fillScreenParams(Params& params) {
    // Room is counted from what the caller has already put in.
    params.reserve(params.size() + paramsRoom);
    addSensorInfoParam(params);
    addSensorSettingsParams(params);
    addOffsetParams(params);
    addFunctionParams(params);

    // The averaged reading fills both the number and the bar at first, so the two agree until the
    // first newReading sends the bar its own value.
    const HeadReading reading = displayReading();
    const FormattedNumber number = formatReading(reading.value);
    const FormattedNumber placeholder = readingPlaceholder();
    // The stored value is turned round: 0, which is also the default, gives true.
    params.push_back(ScreenParamValue::fromBool(
        ScreenKey::ShowSettings, ParameterStore::getInt(ParameterId::showSettings, 0) == 0));
    // Frequency, status and levels start out neutral and are filled by the callbacks that follow.
    params.push_back(textParam(ScreenKey::Frequency, L""));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::EnergyReady, m_out->isEnergyReady()));
    params.push_back(textParam(ScreenKey::NumericReading, number.value));
    params.push_back(textParam(ScreenKey::ReadingUnits, number.unit));
    params.push_back(textParam(ScreenKey::UnitsPlaceHolder, placeholder.unit));
    params.push_back(textParam(ScreenKey::ReadingStatus, L""));
    params.push_back(textParam(ScreenKey::ReadingPlaceHolder, placeholder.value));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::NumericReadingLevel, 0.0));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::GraphicReading, reading.value));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::GraphicReadingLevel, 0.0));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::ScaleMin, scaleMinimum()));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::ScaleMax, scaleMaximum()));
    params.push_back(textParam(ScreenKey::ScaleMinText, scaleLabel(scaleMinimum())));
    params.push_back(textParam(ScreenKey::ScaleMaxText, scaleLabel(scaleMaximum())));
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::ZoomCommand, zoomCommand()));
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::OffsetCommand, offsetCommand()));
    params.push_back(
        ScreenParamValue::fromOptionalCommand(ScreenKey::dBOffsetCommand, dbOffsetCommand()));
    params.push_back(textParam(ScreenKey::NumericReadingAndUnitsPlaceholder, joined(placeholder)));
    params.push_back(
        textParam(ScreenKey::OffsetPlaceholder, joined(formatInvalidNumber(m_out->units()))));
}

// Built anew for each use, so a change of function, units, reference or exponent takes effect at
// once without a copy to keep up to date.
ReadingFormat UiManagerMeasurementScreenState::readingFormat() const {
    return ReadingFormat(m_out->activeMathFunction(), m_out->units(),
                         std::isfinite(m_out->dbmReference()), m_rangeExponent);
}

FormattedNumber UiManagerMeasurementScreenState::formatReading(double value,
                                                               ReadingFormat::Style style) const {
    return readingFormat().format(value, style);
}

FormattedNumber UiManagerMeasurementScreenState::readingPlaceholder() const {
    return readingFormat().placeholder();
}

// Uses the exponent of the range's channel value, which can differ from that of the shown value
// when a function is applied to the reading.
FormattedNumber UiManagerMeasurementScreenState::formatAtRawExponent(double value) const {
    return formatNumber(value, m_out->units(), m_rawRangeExponent);
}

std::wstring UiManagerMeasurementScreenState::scaleLabel(double value) const {
    return readingFormat().scaleLabel(value);
}

// The leading :: is needed: inside the class the bare name finds this member and hides the free
// function. The level is judged against the full range, so zooming does not change it.
double UiManagerMeasurementScreenState::readingLevel(double value) const {
    return ::readingLevel(value, m_out->currentRangeScale().value, m_levelLimits);
}

// The first that applies wins: zoom, held figures, dBm, then 0. In dBm there is no natural zero,
// so the scale starts 10 below the last range: with that at -30 it starts at -40.
double UiManagerMeasurementScreenState::scaleMinimum() const {
    if (m_zoom) {
        return m_zoom->minimum;
    }
    if (m_held) {
        return m_held->scale.minimum;
    }
    if (m_out->activeMathFunction() == ReadingFormat::dbm) {
        return m_out->lastRangeScale().value - 10.0;
    }
    return 0.0;
}

// Must test the cases in the same order as scaleMinimum, or the two ends would come from different
// scales. In dBm the top is the base range rather than the current one.
double UiManagerMeasurementScreenState::scaleMaximum() const {
    if (m_zoom) {
        return m_zoom->maximum;
    }
    if (m_held) {
        return m_held->scale.maximum;
    }
    if (m_out->activeMathFunction() == ReadingFormat::dbm) {
        return m_out->baseRangeScale().value;
    }
    return m_out->currentRangeScale().value;
}

void UiManagerMeasurementScreenState::refreshRangeExponents() {
    // A stopped measurement has no range: the figures shown keep the exponents they had.
    if (m_held) {
        return;
    }
    const HeadReading scale = m_out->currentRangeScale();
    const int previous = m_rangeExponent;
    m_rangeExponent = toMantissaExponent(scale.value).exponent;
    m_rawRangeExponent = toMantissaExponent(scale.channelValue).exponent;
    // A zoom holds absolute limits that suit the old range, so a new exponent ends it. Between two
    // ranges with the same exponent the zoom stays.
    if (m_rangeExponent != previous) {
        m_zoom.reset();
    }
}

void UiManagerMeasurementScreenState::sendScale() {
    const double minimum = scaleMinimum();
    const double maximum = scaleMaximum();
    sendParams({
        ScreenParamValue::fromDouble(ScreenKey::ScaleMin, minimum),
        ScreenParamValue::fromDouble(ScreenKey::ScaleMax, maximum),
        textParam(ScreenKey::ScaleMinText, scaleLabel(minimum)),
        textParam(ScreenKey::ScaleMaxText, scaleLabel(maximum)),
    });
}

// zoomAround gets the unzoomed scale, because m_zoom is empty on that branch and the scale methods
// fall through to what lies behind it.
void UiManagerMeasurementScreenState::toggleZoom() {
    if (m_zoom) {
        m_zoom.reset();
    } else {
        m_zoom = zoomAround(graphicReading().value, scaleMinimum(), scaleMaximum());
    }
    // Sends the scale after m_zoom has changed, since the scale methods read it.
    resetTracking();
    // The command is sent again because its on state is taken from m_zoom.
    sendParams({ScreenParamValue::fromCommand(ScreenKey::ZoomCommand, zoomCommand())});
}

// Freezes scale, reading and statistics so that the screen goes on showing them without a
// measurement. With no reading given it holds NaN, so neither a number nor a bar is left. The held
// figures are built completely before they are assigned, so a second call would take its scale
// from those already held.
void UiManagerMeasurementScreenState::stopMeasurementHoldingFigures(
    const std::optional<HeadReading>& reading, const StatisticsSnapshot& statistics) {
    // The unzoomed scale: a zoom in force stays, and ends on the scale it came from.
    const std::optional<ZoomLimits> zoom = std::exchange(m_zoom, std::nullopt);
    // The measurement goes on after the last row until the end is taken up: the reading the
    // measurement holds by then came later, and so did some of its statistics.
    m_held = HeldFigures{{scaleMinimum(), scaleMaximum()},
                         reading ? m_out->rangeCheckedReading(*reading) : noReading(),
                         statistics};
    m_zoom = zoom;
    // The number and the bar follow readings at their own rates, so each can show another of the
    // last readings: both show the held one now, while the measurement can still place it.
    newReading();
    newDisplayReading();
    // Comes last, because the range check and the scale above still need a running measurement.
    m_out->stopMeasurement();
}

// The held figures go first: while they exist, refreshRangeExponents does nothing and the getters
// do not look at the live measurement.
void UiManagerMeasurementScreenState::resumeMeasurement() {
    m_held.reset();
    m_out->startMeasurement(true);
}

HeadReading UiManagerMeasurementScreenState::graphicReading() const {
    return m_held ? m_held->reading : m_out->currentReading();
}

// The held reading is the same one graphicReading returns, while live the number is an average and
// the bar the latest reading.
HeadReading UiManagerMeasurementScreenState::displayReading() const {
    return m_held ? m_held->reading : m_out->averagedReading();
}

StatisticsSnapshot UiManagerMeasurementScreenState::shownStatistics() const {
    return m_held ? m_held->statistics : m_out->statistics();
}

// The last argument marks the command as on while a zoom is in force; the offset commands below do
// the same with a finite offset or reference.
Ui::Command UiManagerMeasurementScreenState::zoomCommand() {
    return command(StringManager::loadString(zoomText), [this] { toggleZoom(); },
                   m_zoom.has_value());
}

Ui::Command UiManagerMeasurementScreenState::offsetCommand() {
    return command(StringManager::loadString(offsetText), [this] { toggleOffset(); },
                   std::isfinite(m_out->headOffset()));
}

// Outside the dBm function there is no command at all, rather than one that is off.
boost::optional<Ui::Command> UiManagerMeasurementScreenState::dbOffsetCommand() {
    if (m_out->activeMathFunction() != ReadingFormat::dbm) {
        return boost::none;
    }
    return command(StringManager::loadString(dbOffsetText), [this] { toggleDbOffset(); },
                   std::isfinite(m_out->dbmReference()));
}

// A finite offset means one is set. The command passed on is built after the change, so its on
// state is read back from the measurement and not assumed.
void UiManagerMeasurementScreenState::toggleOffset() {
    if (std::isfinite(m_out->headOffset())) {
        m_out->clearHeadOffset();
    } else {
        m_out->zeroFromReading();
    }
    refreshAfterOffset(ScreenParamValue::fromCommand(ScreenKey::OffsetCommand, offsetCommand()));
}

// Works as toggleOffset does, with the dBm reference in place of the head offset.
void UiManagerMeasurementScreenState::toggleDbOffset() {
    if (std::isfinite(m_out->dbmReference())) {
        m_out->clearDbm();
    } else {
        m_out->setDbmFromReading();
    }
    refreshAfterOffset(
        ScreenParamValue::fromOptionalCommand(ScreenKey::dBOffsetCommand, dbOffsetCommand()));
}

// An offset changes what the same reading shows as, so the bar and the number are sent again at
// once rather than with the next reading.
void UiManagerMeasurementScreenState::refreshAfterOffset(Ui::ScreenParam command) {
    sendOffsetParams();
    newReading();
    newDisplayReading();
    sendParams({std::move(command)});
}

void UiManagerMeasurementScreenState::sendOffsetParams() {
    Params params;
    addOffsetParams(params);
    sendParams(std::move(params));
}

// Both groups are added whether set or not: an absent offset or reference sends false and empty
// texts, which clear what an earlier one left on the screen.
void UiManagerMeasurementScreenState::addOffsetParams(Params& params) {
    const double offset = m_out->headOffset();
    const bool hasOffset = std::isfinite(offset);
    params.push_back(ScreenParamValue::fromBool(ScreenKey::HasOffset, hasOffset));
    params.push_back(textParam(
        ScreenKey::OffsetValue,
        hasOffset ? joined(formatNumber(offset, m_out->units(), m_rawRangeExponent)) : L""));
    params.push_back(textParam(ScreenKey::OffsetLabel,
                               hasOffset ? StringManager::loadString(offsetLabelText) : L""));

    const double reference = m_out->dbmReference();
    const bool hasReference = std::isfinite(reference);
    params.push_back(ScreenParamValue::fromBool(ScreenKey::HasdBOffset, hasReference));
    params.push_back(textParam(ScreenKey::DBOffsetValue,
                               hasReference ? joined(formatNumber(reference, L"dB", 1)) : L""));
    params.push_back(textParam(ScreenKey::DBOffsetLabel,
                               hasReference ? StringManager::loadString(dbOffsetLabelText) : L""));
}

// A function counts as on only if its value is finite and the measurement says it is available.
// One that is off still gets a neutral text: offset 0, scale factor 1, and the disabled text for
// the reference.
void UiManagerMeasurementScreenState::addFunctionParams(Params& params) {
    const std::wstring units = m_out->units();

    const double fixedOffset = m_out->offset();
    const bool offsetOn = std::isfinite(fixedOffset) && m_out->isOffsetAvailable();
    params.push_back(textParam(ScreenKey::FixedOffsetValue,
                               joined(formatNumberAuto(offsetOn ? fixedOffset : 0.0, units))));

    const double factor = m_out->scaleFactor();
    const bool factorOn = std::isfinite(factor) && m_out->isScaleFactorAvailable();
    params.push_back(
        textParam(ScreenKey::ScaleFactorValue, formatScientific(factorOn ? factor : 1.0)));

    const double reference = m_out->normalizeReference();
    const bool referenceOn = std::isfinite(reference) && m_out->isNormalizeAvailable();
    params.push_back(textParam(ScreenKey::ReferenceValue,
                               referenceOn ? joined(formatNumberAuto(reference, units))
                                           : StringManager::loadString(disabledText)));

    // Shown where no other size is set. The two defaults cover nearly the same area: 10 x 10 mm is
    // 100 square mm, and a circle of 11.3 mm is about 100.3.
    double width = 10.0;
    double height = 10.0;
    double diameter = 11.3;
    bool isCircle = false;
    bool isRectangle = false;
    if (m_out->isDensityAvailable()) {
        const DensitySetting area = m_out->densitySettings();
        // This form of boost::get returns null when the setting holds another type. If it is
        // neither a circle nor a rectangle both flags stay false and the density shows as
        // disabled.
        if (const auto* circle = boost::get<Density::Circle>(&area)) {
            isCircle = true;
            diameter = circle->diameter;
        } else if (const auto* rectangle = boost::get<Density::Rectangle>(&area)) {
            isRectangle = true;
            width = rectangle->width;
            height = rectangle->height;
        }
    }
    const bool densityOn = isCircle || isRectangle;
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsRectangle, isRectangle));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsCircle, isCircle));
    params.push_back(textParam(ScreenKey::DensityValue,
                               StringManager::loadString(isCircle      ? circleText
                                                         : isRectangle ? rectangleText
                                                                       : disabledText)));
    params.push_back(textParam(ScreenKey::DensityWidthValue, millimetres(width)));
    params.push_back(textParam(ScreenKey::DensityHeightValue, millimetres(height)));
    params.push_back(textParam(ScreenKey::DensityDiameterValue, millimetres(diameter)));

    // One active function is enough to show the function menu, and that rules out the large font.
    const bool anyFunction = offsetOn || factorOn || referenceOn || densityOn;
    const int screenKind = ParameterStore::getInt(ParameterId::measurementScreen, 0);
    // The same size in every language: with the short labels beside the reading a Cyrillic text
    // stays at a size where no letter looks like another.
    const bool largeFont = !anyFunction && m_out->headType() != headTypeWithoutLargeFont &&
                           (screenKind == UiManager::barGraph || screenKind == UiManager::needle);
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsFunctionMenuVisible, anyFunction));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsLargeSettingFont, largeFont));
}
