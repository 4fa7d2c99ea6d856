/*
 * Builds the parameter lists of the two position screens and sends them to the display. Each
 * show() sends a full list and records its screen in the parameter store; after that only changed
 * values go out. On the position screen newPositionReading sends raw numbers and newDisplayReading
 * sends formatted texts, both from centredPosition(). On the stability screen a position passes
 * through the sampler first, and one the sampler turns down sends nothing. The commands put into
 * the lists call back into the state that built them, so that state must still exist when a
 * command runs.
 */
#include "meter/screens/measurement/UiManagerTrackScreenState.h"

#include <cmath>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/measurement/MeasurementTexts.h"
#include "meter/screens/measurement/TrackTexts.h"
#include "meter/ui/ScreenNames.h"

namespace {

using Ui::ScreenParamValue;

constexpr UINT centerText = 10130;
constexpr UINT resetText = 10131;
// Stands for a reading or a centre that does not exist. NaN never compares equal, not even to
// itself, so test for it with std::isfinite and not with ==.
constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

// The key is a reference to the ScreenKey string, so that string has to live as long as the table.
struct PeriodChoice {
    int seconds;
    UINT label;
    const std::wstring& key;
};
// This one table feeds both the period commands and periodCaption(). A period the sampler can hold
// needs a row here, or its caption comes out empty. That includes the one second that reset()
// returns to.
const PeriodChoice periods[] = {
    {1, 10141, ScreenKey::Duration1Command},  {3, 10142, ScreenKey::Duration2Command},
    {10, 10143, ScreenKey::Duration3Command}, {30, 10154, ScreenKey::Duration4Command},
    {60, 10133, ScreenKey::Duration5Command},
};

Ui::ScreenParam textParam(const std::wstring& key, std::wstring text) {
    return ScreenParamValue::fromString(key, Ui::UiString(std::move(text)));
}

Ui::ScreenParam millimetres(const std::wstring& key, double value) {
    return textParam(key, formatMillimetres(true, value, true));
}

// A spot's size is never below zero: it has no sign.
Ui::ScreenParam spotSize(const std::wstring& key, double value) {
    return textParam(key, formatMillimetres(false, value, true));
}

// Differs from millimetres() only in the last flag given to formatMillimetres; the sign is kept in
// both.
Ui::ScreenParam statistic(const std::wstring& key, double value) {
    return textParam(key, formatMillimetres(true, value, false));
}

}  // namespace

// Adds the plot's scales to the common parameters. The head gives one distance per axis and the
// plot spans it on both sides of zero: distances of 5 and 4 give X from -5 to 5 and Y from -4 to
// 4.
void UiManagerTrackScreenState::fillScreenParams(Params& params) {
    UiManagerMeasurementScreenState::fillScreenParams(params);
    const auto [dx, dy] = m_out->positionDistances();
    const std::pair<const std::wstring&, const std::wstring&> axes[] = {
        {ScreenKey::ScaleXMin, ScreenKey::ScaleXMinLabel},
        {ScreenKey::ScaleXMax, ScreenKey::ScaleXMaxLabel},
        {ScreenKey::ScaleYMin, ScreenKey::ScaleYMinLabel},
        {ScreenKey::ScaleYMax, ScreenKey::ScaleYMaxLabel},
    };
    // Paired with axes by index, so the order must stay X minimum, X maximum, Y minimum, Y
    // maximum. Reordering one array alone would put a limit under another limit's key.
    const double limits[] = {-dx, dx, -dy, dy};
    for (std::size_t i = 0; i < std::size(limits); ++i) {
        params.push_back(ScreenParamValue::fromDouble(axes[i].first, limits[i]));
        params.push_back(textParam(axes[i].second, formatTrackScaleLabel(limits[i])));
    }
    params.push_back(textParam(ScreenKey::PositionReadingsPlaceholder, L"+88.88mm"));
}

void UiManagerPositionScreenState::show() {
    refreshRangeExponents();
    Params params;
    fillScreenParams(params);
    addCenterParams(params);
    sendScreen(Ui::positionScreen, std::move(params));
    // The stability screen writes its own id under the same parameter, so the store names
    // whichever of the two was shown last.
    ParameterStore::setInt(ParameterId::positionScreen, UiManager::position, true);
}

void UiManagerPositionScreenState::fillScreenParams(Params& params) {
    UiManagerTrackScreenState::fillScreenParams(params);
    // The readings start as NaN, so the screen opens without a position until newPositionReading
    // sends one.
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::ReadingX, noValue));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::ReadingY, noValue));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::ReadingSize, noValue));
    // Kept for newDisplayReading, which adds the size text only when this is set. It is refreshed
    // only when the parameters are filled, so a list must have been filled before the flag means
    // anything.
    m_hasSize = m_out->positionEnables().second;
    params.push_back(ScreenParamValue::fromBool(ScreenKey::HasSize, m_hasSize));
}

// The same parameters show() sends, but only added to the caller's list: no screen is sent and no
// parameter is stored.
void UiManagerPositionScreenState::fillLogDisplayParams(Params& params) {
    fillScreenParams(params);
    addCenterParams(params);
}

void UiManagerPositionScreenState::addCenterParams(Params& params) {
    params.push_back(ScreenParamValue::fromBool(ScreenKey::ShowCenter, m_centerOn));
    params.push_back(ScreenParamValue::fromCommand(
        ScreenKey::CenterCommand,
        command(StringManager::loadString(centerText), [this] { toggleCenter(); }, m_centerOn)));
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::OffsetCommand, offsetCommand()));
}

// Works on a local reading and leaves the size as it is. With the centre at (1.20, -0.50), a
// position of (1.50, -0.70) becomes (0.30, -0.20). A position that is NaN stays NaN after the
// subtraction.
PositionReading UiManagerPositionScreenState::centredPosition() {
    PositionReading position = m_out->lastPosition();
    if (m_centerOn && std::isfinite(m_centerX) && std::isfinite(m_centerY)) {
        position.x -= m_centerX;
        position.y -= m_centerY;
    }
    return position;
}

// Sends numbers only. The matching texts wait for newDisplayReading, so the two can briefly belong
// to different positions.
void UiManagerPositionScreenState::newPositionReading() {
    const PositionReading position = centredPosition();
    sendParams({
        ScreenParamValue::fromDouble(ScreenKey::ReadingX, position.x),
        ScreenParamValue::fromDouble(ScreenKey::ReadingY, position.y),
        ScreenParamValue::fromDouble(ScreenKey::ReadingSize, position.size),
    });
}

void UiManagerPositionScreenState::newDisplayReading() {
    UiManagerTrackScreenState::newDisplayReading();
    const PositionReading position = centredPosition();
    Params params{millimetres(ScreenKey::ReadingXText, position.x),
                  millimetres(ScreenKey::ReadingYText, position.y)};
    if (m_hasSize) {
        params.push_back(spotSize(ScreenKey::ReadingSizeText, position.size));
    }
    sendParams(std::move(params));
}

// Switches centring on at the present position, or off. The old centre is cleared first, so
// switching off, or failing to switch on, sends NaN as the centre.
void UiManagerPositionScreenState::toggleCenter() {
    m_centerOn = !m_centerOn;
    m_centerX = noValue;
    m_centerY = noValue;
    if (m_centerOn) {
        // Read straight from the head and not through centredPosition(), because the centre has to
        // be an absolute position.
        const PositionReading position = m_out->lastPosition();
        if (std::isfinite(position.x) && std::isfinite(position.y)) {
            m_centerX = position.x;
            m_centerY = position.y;
        } else {
            // Centring cannot start without a valid position.
            m_centerOn = false;
        }
    }
    // Sent also when centring was refused: the command and ShowCenter then carry "off", so the
    // display does not keep a state this class has dropped.
    Params params{
        ScreenParamValue::fromCommand(
            ScreenKey::CenterCommand,
            command(StringManager::loadString(centerText), [this] { toggleCenter(); }, m_centerOn)),
        ScreenParamValue::fromBool(ScreenKey::ShowCenter, m_centerOn),
        ScreenParamValue::fromDouble(ScreenKey::CenterX, m_centerX),
        ScreenParamValue::fromDouble(ScreenKey::CenterY, m_centerY),
        ScreenParamValue::fromBool(ScreenKey::ShowCenter, m_centerOn),
    };
    // Without a centre there is no number to format, so the texts are left out and ShowCenter
    // alone tells the display.
    if (m_centerOn) {
        params.push_back(millimetres(ScreenKey::CenterXText, m_centerX));
        params.push_back(millimetres(ScreenKey::CenterYText, m_centerY));
    }
    sendParams(std::move(params));
}

// Does not touch the sampler: the period and the samples taken so far stay, and the caption is
// built from that period.
void UiManagerStabilityScreenState::show() {
    refreshRangeExponents();
    Params params;
    fillScreenParams(params);
    addStabilityParams(params);
    sendScreen(Ui::stabilityScreen, std::move(params));
    ParameterStore::setInt(ParameterId::positionScreen, UiManager::stability, true);
}

void UiManagerStabilityScreenState::fillLogDisplayParams(Params& params) {
    fillScreenParams(params);
    addStabilityParams(params);
}

void UiManagerStabilityScreenState::addStabilityParams(Params& params) {
    for (const PeriodChoice& choice : periods) {
        // The seconds are copied into the lambda because the command runs long after the loop has
        // ended.
        params.push_back(ScreenParamValue::fromCommand(
            choice.key, command(StringManager::loadString(choice.label),
                                [this, seconds = choice.seconds] { setPeriod(seconds); })));
    }
    params.push_back(ScreenParamValue::fromCommand(
        ScreenKey::ResetCommand, command(StringManager::loadString(resetText), [this] { reset(); })));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::ReadingX, noValue));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::ReadingY, noValue));
    params.push_back(periodCaption());
}

// The sampler decides by the reading's time whether the position is taken. The statistics are read
// after the offer, so they already include the position sent with them.
void UiManagerStabilityScreenState::newPositionReading() {
    const PositionReading position = m_out->lastPosition();
    if (!m_sampler.offer(position.time, position.x, position.y)) {
        return;
    }
    Params params{ScreenParamValue::fromDouble(ScreenKey::ReadingX, position.x),
                  ScreenParamValue::fromDouble(ScreenKey::ReadingY, position.y)};
    addStatistics(params, position.x, position.y);
    sendParams(std::move(params));
}

// The sampler is reset before anything is read from it, so the statistics and the caption describe
// the empty state. A new run also comes through here: it sends this message itself and adds
// nothing to the list prepared for that run.
void UiManagerStabilityScreenState::reset() {
    m_sampler.reset();
    Params params;
    addStatistics(params, noValue, noValue);
    params.push_back(ScreenParamValue::fromBool(ScreenKey::ResetDisplay, true));
    params.push_back(periodCaption());
    sendParams(std::move(params));
}

// Sends the caption alone; the statistics on the screen are next sent with a sample that is taken
// or by reset().
void UiManagerStabilityScreenState::setPeriod(int seconds) {
    m_sampler.setPeriod(seconds);
    sendParams({periodCaption()});
}

// Looks the sampler's period up in the table: 10 seconds gives string 10143, the same label as its
// command. A period without a row gives an empty text.
Ui::ScreenParam UiManagerStabilityScreenState::periodCaption() const {
    std::wstring caption;
    for (const PeriodChoice& choice : periods) {
        if (choice.seconds == m_sampler.periodSeconds()) {
            caption = StringManager::loadString(choice.label);
        }
    }
    return textParam(ScreenKey::PeriodCaption, caption);
}

// The caller passes the latest position, since the other values come from the sampler; reset()
// passes NaN for both. Call it after the sampler has changed, never before, or the texts lag one
// sample behind.
void UiManagerStabilityScreenState::addStatistics(Params& params, double x, double y) const {
    params.push_back(textParam(ScreenKey::PointsValue, std::to_wstring(m_sampler.pointCount())));
    params.push_back(textParam(ScreenKey::TimeValue, clockText(m_sampler.elapsedSeconds())));
    params.push_back(millimetres(ScreenKey::XValue, x));
    params.push_back(millimetres(ScreenKey::YValue, y));
    params.push_back(statistic(ScreenKey::XMinValue, m_sampler.xMinimum()));
    params.push_back(statistic(ScreenKey::YMinValue, m_sampler.yMinimum()));
    params.push_back(statistic(ScreenKey::XMaxValue, m_sampler.xMaximum()));
    params.push_back(statistic(ScreenKey::YMaxValue, m_sampler.yMaximum()));
    params.push_back(statistic(ScreenKey::XAverageValue, m_sampler.xAverage()));
    params.push_back(statistic(ScreenKey::YAverageValue, m_sampler.yAverage()));
    params.push_back(statistic(ScreenKey::XStdDevValue, m_sampler.xDeviation()));
    params.push_back(statistic(ScreenKey::YStdDevValue, m_sampler.yDeviation()));
}
