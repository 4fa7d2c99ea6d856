/*
 * Builds the display settings screen and stores what the user picks on it: the kind of measurement
 * screen, whether settings are shown, and the reading levels. Showing the screen reads the
 * parameter store and sends the values together with commands; a chosen command later writes its
 * parameter and sends back only the fields it changed. The three levels take another path: their
 * edit fields are bound to members, so an edit stays out of the store until the set command has
 * checked all three, and cancelling loads the stored ones again.
 */
#include <array>
#include <cmath>
#include <vector>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/settings/SettingsScreens.h"
#include "meter/ui/ScreenNames.h"
#include "platform/kernel/Format.h"

namespace {

// The screen number is what gets stored and compared; label and help are string table ids, loaded
// when the screen is shown so that they follow the language.
struct GraphType {
    int screen;
    UINT label;
    UINT help;
};

// The kinds of measurement screen each group of measuring modes offers, with the parameter that
// keeps the choice (none where there is no choice).
struct GraphTypeGroup {
    // Negative means the group has no choice; the default screen is then never read.
    int parameterId;
    int defaultScreen;
    std::vector<GraphType> types;
};

// A screen number is not a list position: the last entry stores 9 but sits at index 5, so the two
// are passed separately to selectGraphType.
const GraphTypeGroup ordinaryGroup{ParameterId::measurementScreen, 0,
                                   {{0, 10007, 10344}, {1, 10063, 10345}, {2, 10176, 10346},
                                    {3, 10310, 10349}, {4, 10332, 10333}, {9, 10363, 10364}}};
const GraphTypeGroup trackGroup{ParameterId::positionScreen, 5, {{5, 10074, 10351}, {6, 10177, 10352}}};
const GraphTypeGroup exposureGroup{-1, 0, {{7, 10179, 10353}}};
const GraphTypeGroup dosageGroup{-1, 0, {{8, 10178, 10354}}};

// Any mode without its own case, including the -1 that show() passes for an unknown mode, gets the
// ordinary group. The groups live as long as the program, so the returned reference stays valid.
const GraphTypeGroup& groupOf(std::int32_t mode) {
    switch (mode) {
        case 5: return trackGroup;
        case 4: return exposureGroup;
        case 10: return dosageGroup;
        default: return ordinaryGroup;
    }
}

constexpr UINT yesText = 10095;
constexpr UINT noText = 10094;
constexpr UINT standardText = 10204;
constexpr UINT changingText = 10205;

// The cast drops the fraction, so 59.9 reads "59%".
std::wstring percent(double level) { return platform::kernel::formatW(L"%d%%", static_cast<int>(level)); }

}  // namespace

void UiManagerDisplaySettingsScreenState::show() {
    using Ui::ScreenParamValue;
    Params params;

    // Without a mode setting no graph type parameters are sent at all; the rest of the screen is
    // still filled.
    if (const MeasuringModeSetting* modes = m_out->headSettings().mode) {
        const std::int32_t index = modes->currentIndex();
        // The index is checked at both ends before use, as there may be no current mode.
        const std::int32_t mode =
            index >= 0 && static_cast<std::size_t>(index) < modes->modes().size() ? modes->modes()[index] : -1;
        const GraphTypeGroup& group = groupOf(mode);
        const bool choosable = group.parameterId >= 0;
        const int current = choosable ? ParameterStore::getInt(group.parameterId, group.defaultScreen) : -1;
        std::vector<Ui::Command> commands;
        std::vector<Ui::UiString> helps;
        // Stays on the first entry when the stored screen is not in this group. Only the display
        // falls back; the stored value is left alone.
        int selected = 0;
        for (std::size_t i = 0; i < group.types.size(); ++i) {
            const GraphType& type = group.types[i];
            const std::wstring label = StringManager::loadString(type.label);
            if (choosable) {
                const int parameterId = group.parameterId;
                const int listIndex = static_cast<int>(i);
                // The lambda outlives this loop, so it takes copies of the entry, the parameter
                // and the position instead of references.
                commands.push_back(command(label, [this, type, parameterId, listIndex] {
                    selectGraphType(type.screen, parameterId, listIndex, type.label);
                }));
                if (type.screen == current) selected = listIndex;
            } else {
                // A group without a parameter still shows its label, but the entry has no handler
                // because there is nothing to store.
                commands.emplace_back(label, -1);
            }
            helps.push_back(StringManager::loadString(type.help));
        }
        // Indexing is valid because every group lists at least one type.
        params.push_back(ScreenParamValue::fromString(ScreenKey::GraphTypeValue, commands[selected].caption));
        params.push_back(ScreenParamValue::fromDouble(ScreenKey::GraphTypeIndex, selected));
        params.push_back(ScreenParamValue::fromList(ScreenKey::GraphTypeCommands, commands));
        params.push_back(ScreenParamValue::fromStringList(ScreenKey::GraphTypeHelps, helps));
    }

    // The list position is the reverse of a "show" flag: yes is 0 and no is 1, the same numbers
    // selectShowSetting stores.
    params.push_back(ScreenParamValue::fromList(
        ScreenKey::ShowSettingCommands,
        {command(StringManager::loadString(yesText), [this] { selectShowSetting(0); }),
         command(StringManager::loadString(noText), [this] { selectShowSetting(1); })}));
    // Despite the parameter's name, a non-zero value means the settings are hidden; an unset one
    // shows them.
    const bool hideSettings = ParameterStore::getInt(ParameterId::showSettings, 0) != 0;
    params.push_back(ScreenParamValue::fromString(ScreenKey::ShowSettingValue,
                                                  StringManager::loadString(hideSettings ? noText : yesText)));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::ShowSettingIndex, hideSettings ? 1 : 0));

    // The order must match the stored values: 0 for standard, 1 for changing levels.
    params.push_back(ScreenParamValue::fromList(
        ScreenKey::ShowReadingLevelCommands,
        {command(StringManager::loadString(standardText), [this] { selectReadingLevelMode(0); }),
         command(StringManager::loadString(changingText), [this] { selectReadingLevelMode(1); })}));
    const bool changing = ParameterStore::getInt(ParameterId::readingLevelsOn, 0) != 0;
    params.push_back(ScreenParamValue::fromBool(ScreenKey::ShowReadingLevel, changing));
    params.push_back(ScreenParamValue::fromString(ScreenKey::ShowReadingLevelValue,
                                                  StringManager::loadString(changing ? changingText : standardText)));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::ShowReadingLevelIndex, changing ? 1 : 0));

    addLevelEditor(params);
    params.push_back(ScreenParamValue::fromCommand(ScreenKey::SetReadingLevels,
                                                   command(L"", [this] { setReadingLevels(); })));
    params.push_back(cancelEditParam());
    sendScreen(Ui::displaySettingsScreen, std::move(params));
}

// Loads the levels from the store, overwriting any edit not yet set. The members must be filled
// before the limits and texts are added, since those are computed from them.
void UiManagerDisplaySettingsScreenState::addLevelEditor(Params& params) {
    m_lowLevel = ParameterStore::getInt(ParameterId::readingLevel1, 30);
    m_medLevel = ParameterStore::getInt(ParameterId::readingLevel2, 60);
    m_highLevel = ParameterStore::getInt(ParameterId::readingLevel3, 90);
    params.push_back(bindEditable(ScreenKey::LowReadingLevel, m_lowLevel));
    params.push_back(bindEditable(ScreenKey::MedReadingLevel, m_medLevel));
    params.push_back(bindEditable(ScreenKey::HighReadingLevel, m_highLevel));
    addLevelTexts(params);
}

void UiManagerDisplaySettingsScreenState::cancelEdit() {
    Params params;
    addLevelEditor(params);
    sendParams(std::move(params));
}

// The limits keep the edit fields in order; the texts show the levels in force.
void UiManagerDisplaySettingsScreenState::addLevelTexts(Params& params) const {
    using Ui::ScreenParamValue;
    // Each limit leaves one whole percent to its neighbour. With 30, 60 and 90, low may go up to
    // 59, medium from 31 to 89, and high down to 61.
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::LowReadingMaxLevel, m_medLevel - 1));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::MedReadingMinLevel, m_lowLevel + 1));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::MedReadingMaxLevel, m_highLevel - 1));
    params.push_back(ScreenParamValue::fromDouble(ScreenKey::HighReadingMinLevel, m_medLevel + 1));
    params.push_back(ScreenParamValue::fromString(ScreenKey::LowLevelValue, percent(m_lowLevel)));
    params.push_back(ScreenParamValue::fromString(ScreenKey::MedLevelValue, percent(m_medLevel)));
    params.push_back(ScreenParamValue::fromString(ScreenKey::HighLevelValue, percent(m_highLevel)));
}

// Stores the screen number but reports the list index, so the highlighted row and its caption move
// without the whole list being sent again.
void UiManagerDisplaySettingsScreenState::selectGraphType(int screen, int parameterId, int index, UINT label) {
    ParameterStore::setInt(parameterId, screen, true);
    sendParams({Ui::ScreenParamValue::fromDouble(ScreenKey::GraphTypeIndex, index),
                Ui::ScreenParamValue::fromString(ScreenKey::GraphTypeValue, StringManager::loadString(label))});
}

void UiManagerDisplaySettingsScreenState::selectShowSetting(int choice) {
    ParameterStore::setInt(ParameterId::showSettings, choice != 0 ? 1 : 0, true);
    sendParams({Ui::ScreenParamValue::fromString(ScreenKey::ShowSettingValue,
                                                 StringManager::loadString(choice != 0 ? noText : yesText)),
                Ui::ScreenParamValue::fromDouble(ScreenKey::ShowSettingIndex, choice)});
}

void UiManagerDisplaySettingsScreenState::selectReadingLevelMode(int choice) {
    ParameterStore::setInt(ParameterId::readingLevelsOn, choice, true);
    // The table gains or loses its "Level limits" row: laid out again, so the row has room.
    sendParams({Ui::ScreenParamValue::fromBool(ScreenKey::ShowReadingLevel, choice != 0),
                Ui::ScreenParamValue::fromString(ScreenKey::ShowReadingLevelValue,
                                                 StringManager::loadString(choice != 0 ? changingText : standardText)),
                Ui::ScreenParamValue::fromDouble(ScreenKey::ShowReadingLevelIndex, choice)},
               true);
}

void UiManagerDisplaySettingsScreenState::setReadingLevels() {
    // Only levels within 0 to 100 in strictly increasing order are taken, as whole percents (the
    // order checked on what is stored, so the store never holds levels it resets at start-up).
    const auto whole = [](double level) { return std::isfinite(level) ? std::trunc(level) : -1.0; };
    const double low = whole(m_lowLevel);
    const double med = whole(m_medLevel);
    const double high = whole(m_highLevel);
    // Checked after truncation: 30.2 and 30.9 both become 30 and are refused. A refusal leaves the
    // store and the members as they are and sends nothing.
    if (!(low >= 0 && low < med && med < high && high <= 100)) {
        return;
    }
    // The members take the whole values first, so the limits and texts sent below agree with what
    // is stored.
    m_lowLevel = low;
    m_medLevel = med;
    m_highLevel = high;
    ParameterStore::setInt(ParameterId::readingLevel1, static_cast<int>(low), true);
    ParameterStore::setInt(ParameterId::readingLevel2, static_cast<int>(med), true);
    ParameterStore::setInt(ParameterId::readingLevel3, static_cast<int>(high), true);
    Params params;
    // Only limits and texts are sent; the bound fields already hold the user's entry.
    addLevelTexts(params);
    sendParams(std::move(params));
}
