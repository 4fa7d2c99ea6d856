/*
 * Runs the screen that edits offset, scale factor, normalising reference and density area on top
 * of a live measurement. Each fill reads the functions in force from the manager's output object
 * into members, splits them into digit fields bound to the screen, and sends values, commands and
 * enabled flags. Edits reach only the digit fields until a set command checks the number and
 * passes it on; a refresh then reads everything back, so a refused entry gives way to the value in
 * force. Cancelling rebuilds the editors from the members of the last fill, without asking the
 * output object.
 */
#include "meter/screens/settings/FunctionSettingsScreen.h"

#include <cmath>
#include <limits>


#include "meter/core/NumberFormatting.h"
#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/statistics/CalculationFunction.h"
#include "meter/ui/ScreenNames.h"
#include "platform/kernel/Debug.h"

namespace {

using Ui::ScreenParamValue;

constexpr UINT disabledText = 10029;
constexpr UINT rectangleText = 10282;
constexpr UINT circleText = 10283;
constexpr UINT clearText = 10219;
constexpr UINT applyText = 10220;

// Values of the active math function that this screen treats specially: the first changes the unit
// placeholder and the density check, the second lets more reading states show a raw value.
constexpr std::int32_t dbmDisplay = 1;
constexpr std::int32_t exposureDisplay = 2;

Ui::ScreenParam textParam(const std::wstring& key, std::wstring text) {
    return ScreenParamValue::fromString(key, Ui::UiString(std::move(text)));
}

// A command the screen does not offer now: no label and no action.
Ui::Command noCommand() { return Ui::Command(L"", -1); }

}  // namespace

// NaN stands for "no reference". Each length editor points at a density member of this same
// object, so a memberwise copy of the state would have editors pointing into the original.
UiManagerFunctionSettingsScreenState::UiManagerFunctionSettingsScreenState(UiManager& manager)
    : UiManagerMeasurementScreenState(manager),
      m_reference(std::numeric_limits<double>::quiet_NaN()),
      m_height{&ScreenKey::DensityHeightCurrentNumberBeforeDot, &ScreenKey::DensityHeightCurrentNumberAfterDot,
               &ScreenKey::DensityHeightValue, &m_densityHeight, {}},
      m_width{&ScreenKey::DensityWidthCurrentNumberBeforeDot, &ScreenKey::DensityWidthCurrentNumberAfterDot,
              &ScreenKey::DensityWidthValue, &m_densityWidth, {}},
      m_diameter{&ScreenKey::DensityDiameterCurrentNumberBeforeDot,
                 &ScreenKey::DensityDiameterCurrentNumberAfterDot, &ScreenKey::DensityDiameterValue,
                 &m_densityDiameter, {}} {}

void UiManagerFunctionSettingsScreenState::show() {
    refreshRangeExponents();
    Params params;
    fillScreenParams(params);
    sendScreen(Ui::functionSettingsScreen, std::move(params));
}

void UiManagerFunctionSettingsScreenState::fillScreenParams(Params& params) {
    UiManagerMeasurementScreenState::fillScreenParams(params);
    addFunctionSettingsParams(params);
    params.push_back(cancelEditParam());
    // After the base's own placeholder, so this one is in force.
    params.push_back(textParam(ScreenKey::UnitsPlaceHolder, unitsPlaceholder()));
}

// Serves both the full fill and refresh(). It reloads every member and digit field from the
// functions in force, so edits not yet set are lost whenever it runs.
void UiManagerFunctionSettingsScreenState::addFunctionSettingsParams(Params& params) {
    const bool averageOn = m_out->isAverageAvailable();
    const bool offsetOn = m_out->isOffsetAvailable();
    const bool scaleOn = m_out->isScaleFactorAvailable();
    const bool referenceOn = m_out->isNormalizeAvailable();
    const bool densityOn = m_out->isDensityAvailable();

    const double offset = m_out->offset();
    // An offset that is not finite is edited as 0, the same number that removes the offset when it
    // is set.
    m_fixedOffset = std::isfinite(offset) ? offset : 0.0;
    // This key is the live preview: it starts at the value in force, and screenParamChanged
    // rewrites it as the digits are edited.
    params.push_back(textParam(ScreenKey::FixedOffsetCurrentFormatNumber, formatted(m_fixedOffset)));
    addOffsetEditor(params);
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::SetFixedOffset,
                                                   command(L"", [this] { onSetFixedOffset(); })));
    if (offsetOn) {
        params.push_back(ScreenParamValue::fromCommand(
            ScreenKey::ClearFixedOffset,
            command(StringManager::loadString(clearText), [this] {
                m_out->clearOffset();
                refresh();
            })));
        params.push_back(ScreenParamValue::fromCommand(
            ScreenKey::ApplyFixedOffset,
            command(StringManager::loadString(applyText), [this] {
                m_out->setOffsetFromReading();
                refresh();
            })));
    } else {
        // The empty commands are sent rather than left out, so that after a refresh the screen
        // does not keep commands from when the offset was available.
        params.push_back(ScreenParamValue::fromCommand(ScreenKey::ClearFixedOffset, noCommand()));
        params.push_back(ScreenParamValue::fromCommand(ScreenKey::ApplyFixedOffset, noCommand()));
    }

    const double factor = m_out->scaleFactor();
    // Without a finite factor the editor starts at 1, which leaves a reading unchanged.
    m_scaleFactor = std::isfinite(factor) ? factor : 1.0;
    addScaleFactorEditor(params);
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::SetScaleFactor,
                                                   command(L"", [this] { onSetScaleFactor(); })));
    params.push_back(ScreenParamValue::fromCommand(
        ScreenKey::ClearScaleFactor,
        scaleOn ? command(StringManager::loadString(clearText),
                          [this] {
                              // NaN clears the factor; the refresh then reads it back and the
                              // editor falls to 1.
                              m_out->setScaleFactor(std::numeric_limits<double>::quiet_NaN());
                              refresh();
                          })
                : noCommand()));

    // Unlike the offset and the factor, a missing reference stays NaN here, because
    // addReferenceEditor needs to tell it from a real one.
    m_reference = m_out->normalizeReference();
    params.push_back(textParam(ScreenKey::ReferenceCurrentFormatNumber, formatted(m_reference)));
    addReferenceEditor(params);
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::SetReference,
                                                   command(L"", [this] { onSetReference(); })));
    if (referenceOn) {
        params.push_back(ScreenParamValue::fromCommand(
            ScreenKey::ClearReference, command(StringManager::loadString(clearText), [this] {
                m_out->clearNormalize();
                refresh();
            })));
        params.push_back(ScreenParamValue::fromCommand(
            ScreenKey::ApplyReference, command(StringManager::loadString(applyText), [this] {
                m_out->setNormalizeFromReading();
                refresh();
            })));
    } else {
        params.push_back(ScreenParamValue::fromCommand(ScreenKey::ClearReference, noCommand()));
        params.push_back(ScreenParamValue::fromCommand(ScreenKey::ApplyReference, noCommand()));
    }

    const DensitySetting area = m_out->densitySettings();
    // Starting sizes for a shape that is not in force, set again at each fill. They cover nearly
    // the same area: 10 mm by 10 mm is 100 square mm, and a circle 11.3 mm across is about 100.3.
    m_densityWidth = 10.0;
    m_densityHeight = 10.0;
    m_densityDiameter = 11.3;
    int kind = 0;
    // The pointer form of boost::get gives null for another type instead of throwing, so a blank
    // setting passes both tests and leaves kind at 0.
    if (const auto* circle = boost::get<Density::Circle>(&area)) {
        kind = 2;
        m_densityDiameter = circle->diameter;
    } else if (const auto* rectangle = boost::get<Density::Rectangle>(&area)) {
        kind = 1;
        m_densityWidth = rectangle->width;
        m_densityHeight = rectangle->height;
    }
    m_densityKind = kind;
    // Indexed by kind, and also the order of the commands below, so a command's position equals
    // the kind it selects.
    static constexpr UINT kindTexts[] = {disabledText, rectangleText, circleText};
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsRectangle, kind == 1));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsCircle, kind == 2));
    params.push_back(textParam(ScreenKey::DensityValue, StringManager::loadString(kindTexts[kind])));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::DensityIndex, kind));
    // The editors read the lengths through their pointers, so the density members must be final by
    // this point.
    addLengthEditor(params, m_height);
    addLengthEditor(params, m_width);
    addLengthEditor(params, m_diameter);

    std::vector<Ui::Command> densityCommands;
    for (int choice = 0; choice < 3; ++choice) {
        densityCommands.push_back(command(StringManager::loadString(kindTexts[choice]),
                                          [this, choice] { onSelectDensity(choice); }));
    }
    params.push_back(ScreenParamValue::fromList(ScreenKey::DensityCommands, densityCommands));
    // Height and width share one handler, as a rectangle is always set with both sides.
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::SetDensityHeight,
                                                   command(L"", [this] { onSetDensityRectangle(); })));
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::SetDensityWidth,
                                                   command(L"", [this] { onSetDensityRectangle(); })));
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::SetDensityDiameter,
                                                   command(L"", [this] { onSetDensityDiameter(); })));

    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsAverageEnabled, averageOn));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsFixedOffsetEnabled, offsetOn));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsScaleFactorEnabled, scaleOn));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsReferenceEnabled, referenceOn));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsDensityEnabled, densityOn));
}

// Works from the member alone, which lets cancelEdit use it to drop an edit without reading the
// offset again.
void UiManagerFunctionSettingsScreenState::addOffsetEditor(Params& params) {
    m_offsetDigits = DecimalDigits::of(m_fixedOffset);
    params.push_back(textParam(ScreenKey::FixedOffsetValue, formatted(m_fixedOffset)));
    params.push_back(bindEditable(ScreenKey::FixedOffsetCurrentSign, m_offsetDigits.sign));
    params.push_back(bindEditable(ScreenKey::FixedOffsetCurrentNumberBeforeDot, m_offsetDigits.beforeDot));
    params.push_back(bindEditable(ScreenKey::FixedOffsetCurrentNumberAfterDot, m_offsetDigits.afterDot));
    params.push_back(bindEditable(ScreenKey::FixedOffsetCurrentExponent, m_offsetDigits.exponent));
}

void UiManagerFunctionSettingsScreenState::addScaleFactorEditor(Params& params) {
    m_scaleDigits = DecimalDigits::of(m_scaleFactor);
    m_scaleDigits.sign = 0;  // a scale factor is positive
    params.push_back(bindEditable(ScreenKey::ScaleFactorCurrentNumberBeforeDot, m_scaleDigits.beforeDot));
    params.push_back(bindEditable(ScreenKey::ScaleFactorCurrentNumberAfterDot, m_scaleDigits.afterDot));
    params.push_back(bindEditable(ScreenKey::ScaleFactorCurrentExponent, m_scaleDigits.exponent));
    params.push_back(textParam(ScreenKey::ScaleFactorValue, formatScientific(m_scaleFactor)));
}

// With no reference the text says it is disabled, while the digits start at 1 so that the user has
// a usable number to edit.
void UiManagerFunctionSettingsScreenState::addReferenceEditor(Params& params) {
    const bool none = std::isnan(m_reference);
    m_referenceDigits = DecimalDigits::of(none ? 1.0 : m_reference);
    m_referenceDigits.sign = 0;  // a reference is positive
    params.push_back(textParam(ScreenKey::ReferenceValue,
                               none ? StringManager::loadString(disabledText) : formatted(m_reference)));
    params.push_back(bindEditable(ScreenKey::ReferenceCurrentNumberBeforeDot, m_referenceDigits.beforeDot));
    params.push_back(bindEditable(ScreenKey::ReferenceCurrentNumberAfterDot, m_referenceDigits.afterDot));
    params.push_back(bindEditable(ScreenKey::ReferenceCurrentExponent, m_referenceDigits.exponent));
}

// One routine serves all three lengths through the editor's pointers. The text is made from the
// full length, not from the split digits.
void UiManagerFunctionSettingsScreenState::addLengthEditor(Params& params, LengthEditor& editor) {
    editor.digits = LengthDigits::of(*editor.length);
    params.push_back(bindEditable(*editor.beforeDotKey, editor.digits.whole));
    params.push_back(bindEditable(*editor.afterDotKey, editor.digits.hundredths));
    params.push_back(textParam(*editor.valueKey, formatGeneral(*editor.length) + L"mm"));
}

void UiManagerFunctionSettingsScreenState::refresh() {
    // Must be taken before the fill, which overwrites m_densityKind. Going from rectangle (1) to
    // circle (2) asks for a new layout; changing only a side does not.
    const int previousKind = m_densityKind;
    Params params;
    addFunctionSettingsParams(params);
    // Another kind of area shows other length rows: the table is laid out again to fit them.
    sendParams(std::move(params), m_densityKind != previousKind);
}

// Uses the units in force at the time of the call, so texts made earlier do not follow a later
// change of units.
std::wstring UiManagerFunctionSettingsScreenState::formatted(double value) {
    return joined(formatNumberAuto(value, m_out->units()));
}

void UiManagerFunctionSettingsScreenState::onSetFixedOffset() {
    const double v = m_offsetDigits.value();
    // Zero needs its own test because the lower limit would refuse it. The upper limit is
    // exclusive: 10000000 is refused.
    if (v == 0.0 || (std::abs(v) < 10000000.0 && std::abs(v) + v * 0.0001 >= 1e-15)) {
        m_out->setOffset(v);  // 0 removes the offset
    }
    refresh();
}

// The sign plays no part, and zero is refused by the lower limit. Accepted or not, the refresh
// shows the factor that is in force afterwards.
void UiManagerFunctionSettingsScreenState::onSetScaleFactor() {
    const double v = m_scaleDigits.magnitude();
    // The added ten-thousandth lets a value just under the limit through: 0.0000099995 counts as
    // about 0.0000100005 and passes. From 10000 up the value is refused.
    if (v * 0.0001 + v >= 0.00001 && v < 10000.0) {
        m_out->setScaleFactor(v);  // 1 removes the factor
    }
    refresh();
}

// Zero is refused here, so a reference is removed through the clear command and not by entering 0.
void UiManagerFunctionSettingsScreenState::onSetReference() {
    const double v = m_referenceDigits.magnitude();
    if (v < 10000000.0 && v * 0.0001 + v >= 1e-15) {
        m_out->setNormalizeReference(v);
    }
    refresh();
}

// Choosing a shape applies it at once with the digits now in its editor, even if they were never
// set on their own.
void UiManagerFunctionSettingsScreenState::onSelectDensity(int kind) {
    switch (kind) {
        case 0:
            m_out->setDensitySettings(boost::blank());
            break;
        case 1:
            m_out->setDensitySettings(Density::Rectangle{m_width.digits.value(), m_height.digits.value()});
            break;
        default: {
            // Copied first, because onSetDensityDiameter refreshes the screen and that reloads the
            // diameter digits. That inner refresh is also the one that sees the kind change and
            // asks for the new layout.
            const double diameter = m_diameter.digits.value();
            onSetDensityDiameter();
            m_out->setDensitySettings(Density::Circle{diameter});
            break;
        }
    }
    refresh();
}

// Takes both sides from the digit fields, so setting one also applies a pending edit of the other,
// and a circle or no area becomes a rectangle.
void UiManagerFunctionSettingsScreenState::onSetDensityRectangle() {
    m_out->setDensitySettings(Density::Rectangle{m_width.digits.value(), m_height.digits.value()});
    refresh();
}

void UiManagerFunctionSettingsScreenState::onSetDensityDiameter() {
    m_out->setDensitySettings(Density::Circle{m_diameter.digits.value()});
    refresh();
}

void UiManagerFunctionSettingsScreenState::cancelEdit() {
    // The editors alone, back to the values read at the last fill.
    Params params;
    // Each editor reloads its digits from its member; the functions themselves were not touched by
    // the edit, so nothing has to be undone there.
    addOffsetEditor(params);
    addScaleFactorEditor(params);
    addReferenceEditor(params);
    addLengthEditor(params, m_height);
    addLengthEditor(params, m_width);
    addLengthEditor(params, m_diameter);
    sendParams(std::move(params));
}

void UiManagerFunctionSettingsScreenState::screenParamChanged(const FromUiModule::ScreenParamChanged& message) {
    // The base must run first: it writes the edited field, and the previews below are computed
    // from those digits.
    UiManagerMeasurementScreenState::screenParamChanged(message);
    // The previews show what would be set, before any range check; the functions in force do not
    // change here.
    sendParams({
        textParam(ScreenKey::FixedOffsetCurrentFormatNumber, formatted(m_offsetDigits.value())),
        textParam(ScreenKey::ReferenceCurrentFormatNumber, formatted(m_referenceDigits.magnitude())),
    });
}

void UiManagerFunctionSettingsScreenState::newDisplayReading() {
    UiManagerMeasurementScreenState::newDisplayReading();
    const HeadReading reading = m_out->currentReading();
    // States 0 and 1 show a raw value in every display; states 2 to 4 do so only while the
    // exposure function is active.
    const bool shown = reading.status == 0 || reading.status == 1 ||
                       (m_out->activeMathFunction() == exposureDisplay && reading.status >= 2 &&
                        reading.status <= 4);
    // Sent even when it stays at its default, so an earlier raw reading does not remain on the
    // screen.
    FormattedNumber raw;
    if (shown) {
        raw = formatAtRawExponent(reading.channelValue);
    }
    sendParams({textParam(ScreenKey::RawReading, raw.value), textParam(ScreenKey::RawUnits, raw.unit)});
}

// With units of W this gives "MWdBm" in the dBm display, "MW/cm²" where density is allowed, and
// otherwise "MW". The dBm test comes first, so the two endings never appear together.
std::wstring UiManagerFunctionSettingsScreenState::unitsPlaceholder() {
    std::wstring text = L"M" + m_out->units();
    if (m_out->activeMathFunction() == dbmDisplay) {
        text += L"dBm";
    } else if (isDensityAllowed()) {
        text += L"/cm\u00b2";
    }
    return text;
}

// Asks whether the measuring mode permits density at all, not whether an area is set. Without a
// mode the answer is no, and the optional is read only after that check.
bool UiManagerFunctionSettingsScreenState::isDensityAllowed() {
    const std::optional<std::int32_t> mode = headMeasuringMode(*m_out);
    if (!mode) {
        NKDbgPrintfW(L"UiManagerFunctionSettingsScreenState::isDensityAllowed: No measurement mode\r\n");
        return false;
    }
    return CalculationFunction::densityStatus(*mode, m_out->activeMathFunction() == dbmDisplay) != 0;
}

void UiManager::State::goToFunctionSettingsScreen() { changeTo<UiManagerFunctionSettingsScreenState>(); }
