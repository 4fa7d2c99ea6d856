/*
 * Judges the displayed reading against a lower and an upper limit and lets the user edit both.
 * Each side has an editor holding the limit in force and the separate fields being typed. Showing
 * the screen loads the limits and splits them into fields; a change to a field updates just the
 * preview text, and applying a side turns its fields back into a limit, which is checked, put in
 * force and stored. Verdicts follow the limits in force, so half-typed input does not affect them.
 */
#include "meter/screens/measurement/UiManagerPassFailScreenState.h"

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/ui/ScreenNames.h"

namespace {

using Ui::ScreenParamValue;

constexpr UINT overText = 10069;
constexpr UINT underText = 10340;

// The keys and the stored parameter of each limit.
struct SideKeys {
    const std::wstring& sign;
    const std::wstring& beforeDot;
    const std::wstring& afterDot;
    const std::wstring& exponent;
    // Follows the fields while they are being edited, whereas the value key below changes only
    // with the limit in force.
    const std::wstring& editorText;
    const std::wstring& value;
    int parameter;
};

// The side is used directly as the index, so the entries must stand in the order of the Side
// values, lower before upper. The table is static, which keeps the returned reference valid after
// the call.
const SideKeys& keysOf(int side) {
    static const SideKeys sides[] = {
        {ScreenKey::PassFailLowerLimitCurrentSign, ScreenKey::PassFailLowerLimitCurrentNumberBeforeDot,
         ScreenKey::PassFailLowerLimitCurrentNumberAfterDot, ScreenKey::PassFailLowerLimitCurrentExponent,
         ScreenKey::PassFailLowerLimitCurrentFormatNumber, ScreenKey::LowerLimitValue,
         ParameterId::passFailLowerLimit},
        {ScreenKey::PassFailUpperLimitCurrentSign, ScreenKey::PassFailUpperLimitCurrentNumberBeforeDot,
         ScreenKey::PassFailUpperLimitCurrentNumberAfterDot, ScreenKey::PassFailUpperLimitCurrentExponent,
         ScreenKey::PassFailUpperLimitCurrentFormatNumber, ScreenKey::UpperLimitValue,
         ParameterId::passFailUpperLimit},
    };
    return sides[side];
}

Ui::ScreenParam textParam(const std::wstring& key, std::wstring text) {
    return ScreenParamValue::fromString(key, Ui::UiString(std::move(text)));
}

}  // namespace

UiManagerPassFailScreenState::UiManagerPassFailScreenState(UiManager& manager)
    : UiManagerMeasurementScreenState(manager) {}

// The level is left to the verdict: newDisplayReading sends NumericReadingLevel itself, and a
// level taken from the reading would compete with it.
void UiManagerPassFailScreenState::enter() {
    UiManagerMeasurementScreenState::enter();
    setShowReadingLevel(false);
}

// The exponents must be current before the parameters are built, since the limit texts and the
// scale ends handed to loadLimits depend on the range.
void UiManagerPassFailScreenState::show() {
    refreshRangeExponents();
    Params params;
    fillPassFailParams(params);
    sendScreen(Ui::passFailScreen, std::move(params));
    ParameterStore::setInt(ParameterId::measurementScreen, UiManager::passFail, true);
}

// Asked anew at each use. Splitting a limit into fields, joining them again, loading and storing
// all take this answer, and they must agree on it for a limit to survive the round trip.
bool UiManagerPassFailScreenState::isDbmForm() const {
    return m_out->activeMathFunction() == ReadingFormat::dbm;
}

// Uses the automatic style instead of the range's, so a limit far below the current range still
// keeps its digits.
std::wstring UiManagerPassFailScreenState::limitText(double value) const {
    return joined(formatReading(value, ReadingFormat::autoStyle));
}

void UiManagerPassFailScreenState::fillPassFailParams(Params& params) {
    fillScreenParams(params);
    params.push_back(textParam(ScreenKey::ReadingsWithUnitsPlaceholder, joined(readingPlaceholder())));
    // A limit never stored reads as 0.0. The scale ends are passed along as the replacement for a
    // stored pair that is not in order, such as 0 and 0. This has to come before addLimitParams,
    // which reads the limits set here.
    const PassFail::Limits loaded = PassFail::loadLimits(
        ParameterStore::getDouble(ParameterId::passFailLowerLimit, 0.0),
        ParameterStore::getDouble(ParameterId::passFailUpperLimit, 0.0), isDbmForm(), scaleMinimum(),
        scaleMaximum());
    m_editors[lower].limit = loaded.lower;
    m_editors[upper].limit = loaded.upper;
    // The dBm template has no exponent part, though addLimitParams binds the exponent field in
    // both forms.
    params.push_back(textParam(ScreenKey::LimitFormat,
                               isDbmForm() ? L"{Sign}{DbmNumberBeforeDot}.{DbmNumberAfterDot} dBm"
                                           : L"{Sign}{NumberBeforeDot}.{NumberAfterDot} E{Exponent}"));
    addLimitParams(params, lower);
    addLimitParams(params, upper);
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::LowerCommand,
                                                   command(L"", [this] { applyLimit(lower); })));
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::UpperCommand,
                                                   command(L"", [this] { applyLimit(upper); })));
    params.push_back(cancelEditParam());
    // Starts at the level of a pass, which stays until a verdict other than unchanged arrives.
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::NumericReadingLevel, 1.0));
}

// Rebuilds a side's editor from its limit in force, discarding whatever was typed. Showing,
// applying and cancelling all come through here, so after each of them the fields, the preview and
// the shown limit agree.
void UiManagerPassFailScreenState::addLimitParams(Params& params, Side side) {
    Editor& editor = m_editors[side];
    const SideKeys& keys = keysOf(side);
    editor.fields = PassFail::fieldsOf(editor.limit, isDbmForm());
    params.push_back(bindEditable(keys.sign, editor.fields.sign));
    params.push_back(bindEditable(keys.beforeDot, editor.fields.beforeDot));
    params.push_back(bindEditable(keys.afterDot, editor.fields.afterDot));
    params.push_back(bindEditable(keys.exponent, editor.fields.exponent));
    params.push_back(textParam(keys.editorText, limitText(editor.limit)));
    params.push_back(textParam(keys.value, limitText(editor.limit)));
}

// The reverse of the split in addLimitParams: it gives the value as typed, which may differ from
// the limit in force and has not been checked.
double UiManagerPassFailScreenState::limitFromFields(Side side) const {
    return PassFail::limitOf(m_editors[side].fields, isDbmForm());
}

// The base handles the message first, so the previews are built from the fields as they stand
// afterwards. Both are sent whichever field changed, and the limits in force are left alone.
void UiManagerPassFailScreenState::screenParamChanged(const FromUiModule::ScreenParamChanged& message) {
    UiManagerMeasurementScreenState::screenParamChanged(message);
    sendParams({
        textParam(keysOf(lower).editorText, limitText(limitFromFields(lower))),
        textParam(keysOf(upper).editorText, limitText(limitFromFields(upper))),
    });
}

void UiManagerPassFailScreenState::applyLimit(Side side) {
    const double value = limitFromFields(side);
    // The new value is compared with the other side's limit in force, not with what is typed
    // there, and equality is refused. To move limits of 1 and 2 up to 3 and 4, the upper must be
    // applied first: a lower of 3 fails against 2, but an upper of 4 passes against 1, and then 3
    // passes against 4.
    const bool inOrder = side == lower ? value < m_editors[upper].limit : value > m_editors[lower].limit;
    Params params;
    if (inOrder && PassFail::isUsable(value)) {
        const SideKeys& keys = keysOf(side);
        params.push_back(textParam(keys.editorText, limitText(value)));
        params.push_back(textParam(keys.value, limitText(value)));
        // Must precede storeLimits and addLimitParams, which both read the limit from the editor.
        m_editors[side].limit = value;
        storeLimits();
    }
    // A rejected value disappears: the editor shows the limit in force again.
    addLimitParams(params, side);
    sendParams(std::move(params));
}

// Both limits in force are stored, also the one the scale gave: a limit stored beside one never
// stored (0) would make a pair out of order, and the next visit would show the scale instead.
void UiManagerPassFailScreenState::storeLimits() {
    for (Side side : {lower, upper}) {
        // The value is converted for the display form in force, the same flag that loadLimits
        // receives when the limits are read back.
        ParameterStore::setDouble(keysOf(side).parameter,
                                  PassFail::storedValue(m_editors[side].limit, isDbmForm()), true);
    }
}

// Resets both editors, whichever was open; the limits in force and the stored ones do not change.
void UiManagerPassFailScreenState::cancelEdit() {
    Params params;
    addLimitParams(params, lower);
    addLimitParams(params, upper);
    sendParams(std::move(params));
}

void UiManagerPassFailScreenState::newDisplayReading() {
    UiManagerMeasurementScreenState::newDisplayReading();
    // Judges the reading the number shows, so while averaging it is the average that passes or
    // fails. On unchanged nothing is sent, and the previous colour and label remain.
    switch (PassFail::verdict(displayReading().value, limits())) {
        case PassFail::Verdict::unchanged:
            return;
        case PassFail::Verdict::pass:
            // Level and label travel in one message so that they change together; the empty text
            // removes an earlier under or over label.
            sendParams({ScreenParamValue::fromDouble(ScreenKey::NumericReadingLevel, 1.0),
                        textParam(ScreenKey::UnderOverLabel, L"")});
            return;
        case PassFail::Verdict::under:
            sendParams({ScreenParamValue::fromDouble(ScreenKey::NumericReadingLevel, 2.0),
                        textParam(ScreenKey::UnderOverLabel, StringManager::loadString(underText))});
            return;
        case PassFail::Verdict::over:
            // Over and under share level 2.0, so only the label tells them apart.
            sendParams({ScreenParamValue::fromDouble(ScreenKey::NumericReadingLevel, 2.0),
                        textParam(ScreenKey::UnderOverLabel, StringManager::loadString(overText))});
            return;
    }
}
