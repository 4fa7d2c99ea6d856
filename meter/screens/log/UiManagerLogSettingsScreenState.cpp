/*
 * Fills the log settings screen from a form copied out of the stored settings, and answers the
 * screen's edits and commands by changing that form and sending back the parameters that depend on
 * it. show loads the form before it builds the values, and the add... helpers build the same
 * parameters for the first display and for later updates, so the two cannot drift apart. Edits
 * live in the form alone until startLog writes it back as a record; the next show loads the stored
 * settings over it. After that write, goToLogDisplay picks the display that takes over.
 */
#include "meter/screens/log/UiManagerLogSettingsScreenState.h"

#include <iterator>

#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/ScreenTexts.h"
#include "meter/screens/log/LogTexts.h"
#include "meter/screens/measurement/MeasurementScreenChoice.h"
#include "meter/screens/measurement/UiManagerMeasurementScreenState.h"
#include "meter/ui/ScreenNames.h"

namespace {

using Ui::ScreenParamValue;

constexpr UINT fileNameText = 10287;
constexpr UINT freeSpaceLabel = 10359;
constexpr UINT everyReadingText = 10307;
constexpr UINT oneOfReadingsText = 10308;
constexpr UINT sampleText = 10291;
constexpr UINT averageText = 10292;
constexpr UINT startText = 10098;
constexpr UINT stopText = 10148;
// The position in this table is the stop mode itself: 0 is manual, 1 shows the duration fields and
// 2 the number-of-readings fields. A reordering must be matched in addStopModeParams and
// addModeVisibility, and a fourth entry also needs the range check in show widened.
constexpr UINT stopModeTexts[] = {10151, 10284, 10285};
constexpr UINT allowedText = 10671;

Ui::ScreenParam textParam(const std::wstring& key, std::wstring text) {
    return ScreenParamValue::fromString(key, Ui::UiString(std::move(text)));
}

// One has a wording of its own; other counts are put into the "one of" text, so 10 gives that text
// with 10 in it. The command list and the current value both use this, which keeps their wording
// equal.
std::wstring storeEveryText(int storeEvery) {
    return storeEvery == 1 ? StringManager::loadString(everyReadingText)
                           : ScreenTexts::format(oneOfReadingsText, storeEvery);
}

}  // namespace

UiManagerLogSettingsScreenState::UiManagerLogSettingsScreenState(UiManager& manager)
    : UiManager::State(manager, UiManager::startup) {}

void UiManagerLogSettingsScreenState::show() {
    Params params;
    addSensorSettingsParams(params);
    addSensorInfoParam(params);
    const LogSettings settings = m_out->logSettings();
    params.push_back(stopModeCommands());

    std::wstring path;
    // Without a next file name the overlay goes out instead, and the parameters gathered so far
    // are dropped. The form is not loaded yet at this point, so it stays as it was.
    if (!m_out->nextLogFileName(path)) {
        sendNewScreen(std::make_unique<ToUiModule::SetOverlayView>(Ui::logDiskOnKeyDisconnectedScreen));
        return;
    }
    std::wstring folder;
    m_out->logFolder(folder);
    // Cuts the folder and the one separator after it, which relies on the path starting with that
    // folder. A folder of 6 characters and a path of 12 leave the 5 characters from index 7 on. A
    // path no longer than the folder is shown whole, since substr throws when it starts beyond the
    // end.
    const std::wstring name =
        path.size() > folder.size() ? path.substr(folder.size() + 1) : path;
    params.push_back(textParam(ScreenKey::LogFileName,
                               StringManager::loadString(fileNameText) + L" " + name));
    params.push_back(textParam(ScreenKey::DiskFreeSpace, StringManager::loadString(freeSpaceLabel) +
                                                             L" " + freeSpaceText(m_out->checkLogDisk())));

    // Must come before the calls below, because they read their values, limits and selected
    // indexes from the form.
    m_form.load(settings);
    addDurationParams(params);
    params.push_back(ScreenParamValue::fromCommand(
        ScreenKey::SetDurationTime, command(L"", [this] { setDurationTime(); })));
    addIntervalParams(params);
    params.push_back(ScreenParamValue::fromCommand(
        ScreenKey::SetIntervalTime, command(L"", [this] { setIntervalTime(); })));
    addLimitChecks(params);
    params.push_back(storeEveryCommands());
    params.push_back(storeEveryValue());
    // A stored count may have no index among the offered choices. No selected index is sent then,
    // while the value text above still names the count.
    if (const std::optional<int> index = m_form.storeEveryIndex()) {
        params.push_back(ScreenParamValue::fromDouble(ScreenKey::StoreAllReadingsSelectedIndex, *index));
    }
    addNumberOfReadingsParams(params);
    params.push_back(ScreenParamValue::fromCommand(
        ScreenKey::SetNumberOfReadings, command(L"", [this] { setNumberOfReadings(); })));
    params.push_back(storageRateCommands());
    params.push_back(storageRateValue());
    params.push_back(
        ScreenParamValue::fromDouble(ScreenKey::StorageRateSelectedIndex, m_form.storageRate));
    // addStopModeParams uses the stop mode as an index into stopModeTexts, so a stored mode
    // outside 0 to 2 must not reach it. The visibility parameters further down only compare the
    // mode and are sent in either case; both are false for such a mode.
    if (m_form.stopMode >= 0 && m_form.stopMode <= 2) {
        addStopModeParams(params);
    }

    // Three outcomes: with no measuring mode no start command is sent, an exposure or dosage mode
    // gets a command with no action bound to it, and other modes get the one that runs startLog.
    if (const std::optional<std::int32_t> mode =
            UiManagerMeasurementScreenState::headMeasuringMode(*m_out)) {
        if (*mode == MeasurementScreenChoice::exposureMode ||
            *mode == MeasurementScreenChoice::dosageMode) {
            // The exposure modes accumulate on their own screens and do not log.
            params.push_back(ScreenParamValue::fromCommand(ScreenKey::StartStopCommand,
                                                           Ui::Command(L"", -1)));
        } else {
            params.push_back(ScreenParamValue::fromCommand(
                ScreenKey::StartStopCommand,
                command(StringManager::loadString(startText), [this] { startLog(); })));
        }
    }
    addModeVisibility(params);
    sendScreen(Ui::logSettingsScreen, std::move(params));
}

Ui::ScreenParam UiManagerLogSettingsScreenState::stopModeCommands() {
    std::vector<Ui::Command> commands;
    for (int mode = 0; mode < static_cast<int>(std::size(stopModeTexts)); ++mode) {
        // The mode is captured by value, as the action runs long after the loop variable is gone.
        commands.push_back(command(StringManager::loadString(stopModeTexts[mode]),
                                   [this, mode] { selectStopMode(mode); }));
    }
    return ScreenParamValue::fromList(ScreenKey::StopModeCommands, commands);
}

Ui::ScreenParam UiManagerLogSettingsScreenState::storeEveryCommands() {
    std::vector<Ui::Command> commands;
    for (int storeEvery : LogSettingsForm::storeEveryChoices) {
        commands.push_back(
            command(storeEveryText(storeEvery), [this, storeEvery] { selectStoreEvery(storeEvery); }));
    }
    return ScreenParamValue::fromList(ScreenKey::StoreAllReadingsCommands, commands);
}

Ui::ScreenParam UiManagerLogSettingsScreenState::storageRateCommands() {
    // The order sets the index: the first entry selects rate 0 and the second rate 1, the same
    // numbers show sends as the selected index.
    return ScreenParamValue::fromList(
        ScreenKey::StorageRateCommands,
        {command(StringManager::loadString(sampleText), [this] { selectStorageRate(0); }),
         command(StringManager::loadString(averageText), [this] { selectStorageRate(1); })});
}

void UiManagerLogSettingsScreenState::addDurationParams(Params& params) {
    params.push_back(textParam(ScreenKey::DurationValue, m_form.duration.text(3)));
    // The binding is to the form's own fields, so setDurationTime takes no value from its command:
    // it checks and shows what the form already holds.
    params.push_back(bindEditable(ScreenKey::DurationCurrentHour, m_form.duration.hours));
    params.push_back(bindEditable(ScreenKey::DurationCurrentMinute, m_form.duration.minutes));
    params.push_back(bindEditable(ScreenKey::DurationCurrentSecond, m_form.duration.seconds));
}

void UiManagerLogSettingsScreenState::addIntervalParams(Params& params) {
    params.push_back(textParam(ScreenKey::IntervalValue, m_form.interval.text(2)));
    params.push_back(bindEditable(ScreenKey::IntervalCurrentHour, m_form.interval.hours));
    params.push_back(bindEditable(ScreenKey::IntervalCurrentMinute, m_form.interval.minutes));
    params.push_back(bindEditable(ScreenKey::IntervalCurrentSecond, m_form.interval.seconds));
}

// Sends the verdict and the allowed range for both times together, as the form works out the
// shortest duration and the longest interval from its current state. It changes nothing, so an
// out-of-range edit stays in the form and is only marked.
void UiManagerLogSettingsScreenState::addLimitChecks(Params& params) const {
    params.push_back(ScreenParamValue::fromBool(ScreenKey::LogDurationIsValid, m_form.isDurationValid()));
    params.push_back(textParam(ScreenKey::LogDurationRange,
                               ScreenTexts::format(allowedText, m_form.shortestDuration().text(3),
                                                   TimeFields::of(LogSettingsForm::longestDurationSeconds).text(3))));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::LogIntervalIsValid, m_form.isIntervalValid()));
    params.push_back(textParam(ScreenKey::LogIntervalRange,
                               ScreenTexts::format(allowedText, TimeFields{}.text(2), m_form.longestInterval().text(2))));
}

void UiManagerLogSettingsScreenState::screenParamChanged(const FromUiModule::ScreenParamChanged& message) {
    // The base class handles the edit first; checks made before it would judge the form as it
    // stood before the change.
    UiManager::State::screenParamChanged(message);
    Params params;
    addLimitChecks(params);
    sendParams(std::move(params));
}

void UiManagerLogSettingsScreenState::addNumberOfReadingsParams(Params& params) {
    params.push_back(bindEditable(ScreenKey::NumberOfReadingsCurrentValue, m_form.numberOfReadings));
    params.push_back(
        textParam(ScreenKey::NumberOfReadingsValue, std::to_wstring(m_form.readingsCount())));
}

Ui::ScreenParam UiManagerLogSettingsScreenState::storeEveryValue() const {
    return textParam(ScreenKey::StoreAllReadingsValue, storeEveryText(m_form.storeEvery));
}

Ui::ScreenParam UiManagerLogSettingsScreenState::storageRateValue() const {
    // Any rate other than 0 reads as average, so a stored value outside 0 and 1 still gets a text.
    return textParam(ScreenKey::StorageRateValue,
                     StringManager::loadString(m_form.storageRate == 0 ? sampleText : averageText));
}

// Sent again after a change of stop mode, interval or stored share of readings. Another setting
// that comes to influence the form's answer has to resend it too.
Ui::ScreenParam UiManagerLogSettingsScreenState::storageRateEnabled() const {
    return ScreenParamValue::fromBool(ScreenKey::IsStorageRateEnabled, m_form.isStorageRateEnabled());
}

// Needs a stop mode from 0 to 2. show checks this itself, and selectStopMode gets its number from
// the command list, which is built over the same table.
void UiManagerLogSettingsScreenState::addStopModeParams(Params& params) const {
    params.push_back(
        textParam(ScreenKey::StopModeValue, StringManager::loadString(stopModeTexts[m_form.stopMode])));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::StopModeSelectedIndex, m_form.stopMode));
    params.push_back(storageRateEnabled());
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsManualMode, m_form.stopMode == 0));
}

void UiManagerLogSettingsScreenState::addModeVisibility(Params& params) const {
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsDurationModeVisible, m_form.stopMode == 1));
    params.push_back(
        ScreenParamValue::fromBool(ScreenKey::IsMeasurementModeVisible, m_form.stopMode == 2));
}

void UiManagerLogSettingsScreenState::selectStopMode(int stopMode) {
    m_form.stopMode = stopMode;
    Params params;
    addStopModeParams(params);
    // Switches the groups of fields along with the mode: mode 1 shows the duration group and hides
    // the readings group, mode 2 does the reverse, and mode 0 hides both.
    addModeVisibility(params);
    sendParams(std::move(params));
}

void UiManagerLogSettingsScreenState::setDurationTime() {
    // The editor takes no Enter while it shows a duration it refuses; a command that comes
    // anyway sets nothing.
    if (!m_form.isDurationValid()) {
        return;
    }
    Params params;
    addDurationParams(params);
    addLimitChecks(params);
    sendParams(std::move(params));
}

void UiManagerLogSettingsScreenState::setIntervalTime() {
    // A refused interval leaves the shown value text as it was, and nothing is sent.
    if (!m_form.isIntervalValid()) {
        return;
    }
    Params params;
    addIntervalParams(params);
    addLimitChecks(params);
    params.push_back(storageRateEnabled());
    sendParams(std::move(params));
}

void UiManagerLogSettingsScreenState::selectStorageRate(int storageRate) {
    m_form.storageRate = storageRate;
    sendParams({storageRateValue()});
}

void UiManagerLogSettingsScreenState::selectStoreEvery(int storeEvery) {
    m_form.storeEvery = storeEvery;
    sendParams({storeEveryValue(), storageRateEnabled()});
}

void UiManagerLogSettingsScreenState::setNumberOfReadings() {
    // Unlike the two times, a count is corrected rather than refused. The correction comes first
    // so that the editor and the value text both receive the corrected number.
    m_form.correctNumberOfReadings();
    Params params;
    addNumberOfReadingsParams(params);
    sendParams(std::move(params));
}

// A card without room is no reason to stay silent: the run's start finds the disk full and its
// box says that no log was made.
void UiManagerLogSettingsScreenState::startLog() {
    const Ui::Command stop = command(StringManager::loadString(stopText), [this] { startLog(); });
    // The only place here where the form reaches the stored settings. It has to precede
    // goToLogDisplay, since the display reached there starts the run with what is stored.
    m_out->setLogSettings(m_form.record());
    sendParams({ScreenParamValue::fromCommand(ScreenKey::StartStopCommand, stop)});
    goToLogDisplay();
}

bool UiManagerLogSettingsScreenState::goToLogDisplay() {
    // Read afresh at the press, since the mode may have changed after show chose the start
    // command. With no mode there is no remembered screen to look up, and the line graph is taken.
    const std::optional<std::int32_t> mode = UiManagerMeasurementScreenState::headMeasuringMode(*m_out);
    if (!mode) {
        goToLogLineGraphDisplayScreen();
        return true;
    }
    // Only the track mode and the ordinary modes have a log display; exposure and dosage end here
    // even if the command was bound under another mode.
    if (*mode != MeasurementScreenChoice::trackMode && !MeasurementScreenChoice::isOrdinaryMode(*mode)) {
        return false;
    }
    // The kind of measurement screen remembered for this mode decides the log display, so each
    // kind below leads to its logging counterpart. A mode with nothing remembered gets no default.
    const std::optional<std::int32_t> kind = MeasurementScreenChoice::rememberedKind(*mode);
    if (!kind) {
        return false;
    }
    switch (*kind) {
        case UiManager::barGraph:
            goToLogBarChartDisplayScreen();
            return true;
        case UiManager::needle:
            goToLogNeedleDisplayScreen();
            return true;
        case UiManager::lineGraph:
            goToLogLineGraphDisplayScreen();
            return true;
        case UiManager::numeric:
            goToLogNumericDisplayScreen();
            return true;
        case UiManager::passFail:
            goToLogPassFailDisplayScreen();
            return true;
        case UiManager::pulseChart:
            goToLogPulseChartDisplayScreen();
            return true;
        case UiManager::position:
            goToLogPositionDisplayScreen();
            return true;
        case UiManager::stability:
            goToLogStabilityDisplayScreen();
            return true;
        // A remembered kind without a log display changes no screen. A new kind needs its own case
        // above to be able to log.
        default:
            return false;
    }
}
