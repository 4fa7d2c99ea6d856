#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "meter/core/DateTime.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/settings/SettingsScreens.h"
#include "meter/ui/ScreenNames.h"
#include "platform/kernel/Format.h"

namespace {

constexpr std::array<int, 4> baudRates{115200, 57600, 38400, 19200};
constexpr std::array<StringManager::Languages, 4> languages{
    StringManager::english, StringManager::japanese, StringManager::russian, StringManager::chinese};

constexpr UINT calibratedText = 10012;
constexpr UINT exitText = 10035;
constexpr UINT serialNumberLabel = 10083;
constexpr UINT zeroText = 10116;
constexpr UINT menuText = 10227;
constexpr UINT dateFormatText = 10234;
constexpr UINT dayFirstDateFormatText = 10343;
constexpr UINT filesText = 10295;
constexpr UINT firmwareErrorText = 10039;
constexpr UINT noSensorText = 10087;
constexpr UINT unsupportedSensorText = 10089;

// The date editor's fields in the order the language writes a date. The day-first pattern stands
// between double quotes in the string table: the editor shows its fields as the row shows the
// date, without them.
std::wstring dateEditorFormat() {
    std::wstring format = StringManager::loadString(
        StringManager::isRussianSelected() ? dayFirstDateFormatText : dateFormatText);
    if (format.size() >= 2 && format.front() == L'"' && format.back() == L'"') {
        format = format.substr(1, format.size() - 2);
    }
    return format;
}

// The date editor's fields by ClockEditFields::Field.
const std::array<const std::wstring*, ClockEditFields::count> clockFieldKeys{
    &ScreenKey::CurrentMonth, &ScreenKey::CurrentDay, &ScreenKey::CurrentYear, &ScreenKey::CurrentHour,
    &ScreenKey::CurrentMinute};

// The languages whose texts are there, in list order: a language without its library would show
// English under its own name.
std::vector<StringManager::Languages> offeredLanguages() {
    std::vector<StringManager::Languages> offered;
    std::copy_if(languages.begin(), languages.end(), std::back_inserter(offered), StringManager::isAvailable);
    return offered;
}

int baudRateIndex(int speed) {
    for (std::size_t i = 0; i + 1 < baudRates.size(); ++i) {
        if (baudRates[i] == speed) return static_cast<int>(i);
    }
    return static_cast<int>(baudRates.size()) - 1;
}

}  // namespace

UiManagerInstrumentSettingsScreenState::UiManagerInstrumentSettingsScreenState(UiManager& manager)
    : State(manager, UiManager::settings), m_clockTimer(*manager.out()) {}

UiManagerInstrumentSettingsScreenState::~UiManagerInstrumentSettingsScreenState() { m_clockTimer.stop(); }

void UiManagerInstrumentSettingsScreenState::show() {
    Params params;
    addScreenParams(params);
    sendScreen(Ui::instrumentSettingsScreen, std::move(params));
    startClockTimer();
}

void UiManagerInstrumentSettingsScreenState::sensorChanged() { refreshSensorSettings(); }

void UiManagerInstrumentSettingsScreenState::startClockTimer() {
    // At the next full minute.
    const int second = DateTime::now().time().second();
    m_clockTimer.start([this] { refreshDateTime(); }, static_cast<std::uint32_t>((60 - second) * 1000));
}

void UiManagerInstrumentSettingsScreenState::addScreenParams(Params& params) {
    using Ui::ScreenParamValue;
    std::vector<Ui::Command> speeds;
    for (int speed : baudRates) {
        speeds.push_back(command(platform::kernel::formatW(L"%d", speed), [this, speed] { chooseBaudRate(speed); }));
    }
    const int speed = ParameterStore::getInt(ParameterId::baudRate, 115200);
    params.push_back(ScreenParamValue::fromList(ScreenKey::RS232Commands, speeds));
    params.push_back(ScreenParamValue::fromString(ScreenKey::RS232Value, platform::kernel::formatW(L"%d", speed)));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::RS232Index, baudRateIndex(speed)));

    // The row names the language the texts are in; a stored language whose library is missing
    // stays stored, and its texts come in once the library is there.
    const std::vector<StringManager::Languages> offered = offeredLanguages();
    std::vector<Ui::Command> names;
    for (StringManager::Languages language : offered) {
        names.push_back(command(StringManager::languageName(language),
                                [this, language] { chooseLanguage(language); }));
    }
    const StringManager::Languages inForce = StringManager::selectedLanguage();
    const auto shown = std::find(offered.begin(), offered.end(), inForce) - offered.begin();
    params.push_back(ScreenParamValue::fromList(ScreenKey::LanguageCommands, names));
    params.push_back(ScreenParamValue::fromString(ScreenKey::LanguageValue, StringManager::languageName(inForce)));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::LanguageIndex, static_cast<double>(shown)));

    addSensorSettingsParams(params);
    params.push_back(
        ScreenParamValue::fromBool(ScreenKey::SensorDisconnected, m_out->headSettings().mode == nullptr));
    params.push_back(ScreenParamValue::fromString(ScreenKey::SensorMessage, sensorMessage()));
    addDateTimeParams(params);
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::SetDateTime, command(L"", [this] { setDateTime(); })));
    params.push_back(
        ScreenParamValue::fromCommand(ScreenKey::OnEditDateTime, command(L"", [this] { editDateTime(); })));
    params.push_back(ScreenParamValue::fromString(ScreenKey::InfoText, instrumentInfoText()));
    params.push_back(ScreenParamValue::fromString(ScreenKey::ZeroCaption, StringManager::loadString(zeroText)));
    params.push_back(ScreenParamValue::fromString(ScreenKey::ExitCaption, StringManager::loadString(exitText)));
    params.push_back(ScreenParamValue::fromString(ScreenKey::FilesCaption, StringManager::loadString(filesText)));
    params.push_back(ScreenParamValue::fromString(ScreenKey::MenuCaption, StringManager::loadString(menuText)));
}

void UiManagerInstrumentSettingsScreenState::addDateTimeParams(Params& params) {
    using Ui::ScreenParamValue;
    const DateTime now = DateTime::now();
    params.push_back(ScreenParamValue::fromString(ScreenKey::DateTimeValue, now.toString()));
    params.push_back(ScreenParamValue::fromString(ScreenKey::DateTimeFormat, dateEditorFormat()));
    m_clockFields.load(now);
    for (std::size_t i = 0; i < ClockEditFields::count; ++i) {
        const auto field = static_cast<ClockEditFields::Field>(i);
        params.push_back(bindEditable(*clockFieldKeys[field], m_clockFields[field]));
    }
    addDayLimit(params, now);
}

void UiManagerInstrumentSettingsScreenState::addDayLimit(Params& params, const DateTime& now) {
    // A plain value, as the minute's: the editor keeps its cursor where the user left it.
    if (m_clockFields.holdDayInMonth(now)) {
        params.push_back(Ui::ScreenParamValue::fromDouble(ScreenKey::CurrentDay, m_clockFields[ClockEditFields::day]));
    }
}

void UiManagerInstrumentSettingsScreenState::screenParamChanged(const FromUiModule::ScreenParamChanged& message) {
    UiManager::State::screenParamChanged(message);
    Params params;
    addDayLimit(params, DateTime::now());
    sendParams(std::move(params));
}

std::wstring UiManagerInstrumentSettingsScreenState::sensorMessage() const {
    // The meter comes here in place of a measurement screen when the head offers no measuring
    // mode: the screen says why.
    if (m_out->headSettings().mode != nullptr) {
        return {};
    }
    if (m_out->isHeadInLoader()) {
        return StringManager::loadString(firmwareErrorText);
    }
    if (m_out->isEnergyHead()) {
        return StringManager::loadString(unsupportedSensorText);
    }
    return m_out->isPowerHead() ? std::wstring() : StringManager::loadString(noSensorText);
}

std::wstring UiManagerInstrumentSettingsScreenState::instrumentInfoText() const {
    std::wstring text = ParameterStore::getString(ParameterId::instrumentName, L"") + L"\u00A0" +
                        m_out->softwareVersionText() + L" " + StringManager::loadString(serialNumberLabel) +
                        L"\u00A0" + m_out->serialNumberText() + L"\n\n\n";
    if (const auto calibrated = m_out->instrumentCalibrationDate()) {
        text += StringManager::loadString(calibratedText) + L"\n" + calibrated->toString() + L"\n";
    }
    return text;
}

void UiManagerInstrumentSettingsScreenState::chooseBaudRate(int speed) {
    sendParams({Ui::ScreenParamValue::fromString(ScreenKey::RS232Value, platform::kernel::formatW(L"%d", speed))});
    m_out->setBaudRate(static_cast<std::uint32_t>(speed));
    ParameterStore::setInt(ParameterId::baudRate, speed, true);
}

void UiManagerInstrumentSettingsScreenState::chooseLanguage(StringManager::Languages language) {
    ParameterStore::setInt(ParameterId::language, language, true);
    StringManager::selectLanguage();
    Params params;
    addScreenParams(params);
    // Laid out and drawn again whole: the texts the script names by id (the title, the row names)
    // follow the language only when drawn, and the new texts have other widths.
    sendParams(std::move(params), true);
}

void UiManagerInstrumentSettingsScreenState::editDateTime() {
    // The editor opens on the clock as it is now, never on an edit given up before. Sent as a new
    // screen: an edit the display made before it took these fields is dropped, not mixed in.
    Params params;
    addDateTimeParams(params);
    sendNewScreen(std::make_unique<ToUiModule::SetScreenParams>(std::move(params), false));
}

void UiManagerInstrumentSettingsScreenState::setDateTime() {
    // Only what the user entered is set: an editor left as it opened leaves the clock alone. A
    // date or time the clock cannot hold would stop the program, and a year the host could not set
    // either is none the editor offers: such edits are refused.
    if (const auto entered = m_clockFields.entered(DateTime::now())) {
        if (m_clockFields.isTimeEdited()) {
            setClock(*entered);
        } else {
            setClockDate(entered->date());
        }
    }
    Params params;
    addDateTimeParams(params);
    sendParams(std::move(params));
    startClockTimer();
}

void UiManagerInstrumentSettingsScreenState::refreshDateTime() {
    // The shown clock moves on, and so do the editor's fields the user left; those the user
    // changed stay as the user left them until Enter or Cancel, and the next opening loads the
    // clock into them.
    const DateTime now = DateTime::now();
    Params params{Ui::ScreenParamValue::fromString(ScreenKey::DateTimeValue, now.toString())};
    // Plain values: the fields are bound since the screen was shown, and a binding sent again
    // would report each later edit once more.
    for (ClockEditFields::Field field : m_clockFields.follow(now)) {
        params.push_back(Ui::ScreenParamValue::fromDouble(*clockFieldKeys[field], m_clockFields[field]));
    }
    addDayLimit(params, now);
    sendParams(std::move(params));
    startClockTimer();
}
