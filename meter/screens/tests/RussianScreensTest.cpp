// Every view of the golden-picture tests once more with Russian selected (language 2, the real
// text library beside the program), compared with its own golden picture in golden/russian
// (VELTRIX_UPDATE_GOLDEN=1 draws them anew; look at every picture you change). Besides the
// texts the Russian library keeps in English on purpose, no English word may show.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/tests/GoldenViews.h"
#include "meter/screens/tests/LogFileFixtures.h"
#include "meter/screens/tests/MeasurementRigSteps.h"
#include "meter/screens/tests/ScreenPixels.h"
#include "meter/screens/tests/TextInk.h"
#include "meter/ui/ScriptTypes.h"
#include "platform/files/FileSystem.h"
#include "platform/gdi/tests/GdiFixture.h"
#include "platform/kernel/Modules.h"
#include "testsupport/GoldenScreen.h"

namespace {

using screentest::GoldenView;
using screentest::drawnIn;
using screentest::inkOf;
using screentest::Ink;
using screentest::RigOptions;
using screentest::ScreenRig;

constexpr RECT wholeScreen{0, 0, platform::user::screenWidth, platform::user::screenHeight};
// The title, in the screen's top rows.
constexpr RECT titleArea{0, 0, platform::user::screenWidth, 32};
// The first row of the settings block beside the reading: the measuring mode.
constexpr RECT settingsBlockModeRow{0, 18, 130, 38};

std::filesystem::path golden(const std::string& name) {
    return std::filesystem::path(VELTRIX_SCREEN_GOLDEN_DIR) / "russian" / (name + ".png");
}

// The options with the string manager started again as the program starts it, with the library
// from the folder the build puts it in, and the language in the parameters first.
RigOptions withLanguage(RigOptions options, StringManager::Languages language) {
    options.before = [before = std::move(options.before), language](board::BoardState& board,
                                                                    sim::head::SimulatedHead& head) {
        if (before)
            before(board, head);
        ParameterStore::setInt(ParameterId::language, language, true);
        platform::kernel::ModuleFolderScope libraries(VXRUSSIAN_FOLDER);
        StringManager::init(GetModuleHandleW(nullptr));
    };
    return options;
}

RigOptions inRussian(RigOptions options) {
    return withLanguage(std::move(options), StringManager::russian);
}

// A rig in Russian, settled as the golden views expect it; English again once it is gone.
class RussianRig {
public:
    explicit RussianRig(RigOptions options) : m_rig(inRussian(std::move(options))) {
        m_rig.advance(2100);
        const ULONGLONG megabyte = 1024ull * 1024ull;
        platform::files::setFreeSpace(
            L"\\Removable Disk",
            platform::files::DiskSpace{1500 * megabyte, 2000 * megabyte, 1500 * megabyte});
    }
    ~RussianRig() { platform::files::setFreeSpace(L"\\Removable Disk", std::nullopt); }

    ScreenRig& operator*() { return m_rig; }

private:
    ScreenRig m_rig;
};

class RussianScreens : public testing::TestWithParam<GoldenView> {};

TEST_P(RussianScreens, LookAsTheyDid) {
    const GoldenView& view = GetParam();
    RussianRig rig(view.options());
    ASSERT_TRUE(StringManager::isRussianSelected());
    view.show(*rig);
    (*rig).settle();
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden(view.name)));
}

std::vector<GoldenView> allViews() {
    std::vector<GoldenView> views = screentest::systemGoldenViews();
    for (GoldenView& view : screentest::measurementGoldenViews()) {
        views.push_back(std::move(view));
    }
    return views;
}

INSTANTIATE_TEST_SUITE_P(Views, RussianScreens, testing::ValuesIn(allViews()),
                         [](const testing::TestParamInfo<GoldenView>& info) {
                             return info.param.name;
                         });

// A pop-up opened by keys over one of the golden views.
struct Overlay {
    const char* name;
    const char* view;
    std::vector<const wchar_t*> keys;
};

void PrintTo(const Overlay& overlay, std::ostream* out) {
    *out << overlay.name;
}

class RussianOverlays : public testing::TestWithParam<Overlay> {};

TEST_P(RussianOverlays, LookAsTheyDid) {
    const Overlay& overlay = GetParam();
    const std::vector<GoldenView> views = allViews();
    const auto view = std::find_if(views.begin(), views.end(), [&](const GoldenView& candidate) {
        return candidate.name == overlay.view;
    });
    ASSERT_NE(view, views.end()) << overlay.view;
    RussianRig rig(view->options());
    view->show(*rig);
    for (const wchar_t* key : overlay.keys)
        (*rig).press(key);
    EXPECT_TRUE(testsupport::screenMatchesGolden(golden(overlay.name)));
}

const Overlay overlays[] = {
    {"ColorSchemes", "MainMenu", {L"SoftKey4"}},
    {"EditDateTime", "InstrumentSettings", {L"Down", L"Down", L"Enter"}},
    {"ChooseGraphType", "DisplaySettings", {L"Enter"}},
    {"EditReadingLevels",
     "DisplaySettings",
     {L"Down", L"Down", L"Enter", L"Down", L"Enter", L"Down", L"Enter"}},
    {"EditFixedOffset", "FunctionSettings", {L"Enter"}},
    {"PassFailLowerEdit", "PassFail", {L"SoftKey2"}},
    {"StabilityPeriods", "Stability", {L"SoftKey3"}},
};

INSTANTIATE_TEST_SUITE_P(PopUps, RussianOverlays, testing::ValuesIn(overlays),
                         [](const testing::TestParamInfo<Overlay>& info) {
                             return std::string(info.param.name);
                         });

// "Русский" chosen under Language: the instrument settings follow at once, title and all, as they
// are drawn when shown anew in Russian.
TEST(RussianChosen, TheInstrumentSettingsFollowAtOnce) {
    ScreenRig rig(withLanguage(screentest::fixedBoard(), StringManager::english));
    rig.advance(2100);
    rig.requestScreen(Ui::instrumentSettingsScreen);
    rig.pressAll({L"Enter", L"Down", L"Enter"});  // Language, Русский (after English, the only other)
    ASSERT_TRUE(StringManager::isRussianSelected());
    const std::vector<COLORREF> chosen = screentest::ScreenPicture().cut(wholeScreen);
    rig.requestScreen(Ui::instrumentSettingsScreen);
    EXPECT_TRUE(screentest::ScreenPicture().cut(titleArea) == std::vector<COLORREF>(
                    chosen.begin(), chosen.begin() + titleArea.bottom * platform::user::screenWidth))
        << "the title";
    EXPECT_TRUE(screentest::ScreenPicture().cut(wholeScreen) == chosen);
}

// The date editor opens over its row reading the date as the row does: the fields of the
// day-first pattern without the quotes the string table keeps around it, the month's name without
// blanks around it. (The cursor inverts the day's first digit: the rest is compared.)
TEST(RussianLayout, TheDateEditorReadsAsItsRow) {
    RussianRig rig(screentest::fixedBoard());
    (*rig).requestScreen(Ui::instrumentSettingsScreen);
    const std::wstring row = (*rig).lastWith(ScreenKey::DateTimeValue)->text(ScreenKey::DateTimeValue);
    (*rig).pressAll({L"Down", L"Down", L"Enter"});  // the date and time
    constexpr RECT editorRow{100, 80, 320, 105};
    EXPECT_TRUE(drawnIn(screentest::ScreenPicture(), editorRow, inkOf(row.substr(1), 12, FW_BOLD)))
        << "the editor does not read as its row";
}

// The log screens name what the file holds in the screen's language: the reading column by its
// mode's name, the start as the meter writes a date. The file's own words (its modes and dates
// are written in English) stay in the file.
TEST(RussianLayout, TheLogScreensNameTheFilesModeAndStartInRussian) {
    const struct {
        const char* measuring;
        const wchar_t* column;
    } cases[] = {
        {"Power", L"Мощность\n"},
        {"Track", L"Мощность\n"},
        {"Energy", L"Энергия\n"},
        {"Unheard", L"Unheard\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measuring);
        RussianRig rig(screentest::fixedBoard());
        const auto folder = (*rig).runDir() / "disk" / "Log Files";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "123456_01.txt", std::ios::binary)
            << logfixtures::header(c.measuring) + logfixtures::titleLine() + logfixtures::row(1);
        (*rig).requestScreen(Ui::logFilesScreen);
        EXPECT_EQ(screentest::shownText(*rig, ScreenKey::StartValue), L"05/Март/2013 14:07:09");
        (*rig).select((*rig).commandIndex(ScreenKey::OpenFile));
        const std::wstring column = screentest::shownText(*rig, ScreenKey::Measuring);
        EXPECT_EQ(column.substr(0, std::wstring(c.column).size()), c.column);
    }
}

// The count of a log's readings on the log files screen takes the form its number asks for in
// the screen's language: in Russian 1 показание, 2 to 4 показания, 5 to 20 показаний, and so on
// after every ten but the teens; in English "Reading" for 1 alone.
TEST(LogFileCounts, TakeTheFormOfTheirNumber) {
    const struct {
        StringManager::Languages language;
        const char* total;
        const wchar_t* shown;
    } cases[] = {
        {StringManager::russian, "0", L"Сохранено 0 показаний"},
        {StringManager::russian, "1", L"Сохранено 1 показание"},
        {StringManager::russian, "2", L"Сохранено 2 показания"},
        {StringManager::russian, "4", L"Сохранено 4 показания"},
        {StringManager::russian, "5", L"Сохранено 5 показаний"},
        {StringManager::russian, "11", L"Сохранено 11 показаний"},
        {StringManager::russian, "12", L"Сохранено 12 показаний"},
        {StringManager::russian, "14", L"Сохранено 14 показаний"},
        {StringManager::russian, "21", L"Сохранено 21 показание"},
        {StringManager::russian, "94", L"Сохранено 94 показания"},
        {StringManager::russian, "111", L"Сохранено 111 показаний"},
        {StringManager::russian, "112", L"Сохранено 112 показаний"},
        {StringManager::russian, "1001", L"Сохранено 1001 показание"},
        {StringManager::russian, "3000000003", L"Сохранено 3000000003 показания"},
        {StringManager::english, "1", L"Logged 1 Reading"},
        {StringManager::english, "2", L"Logged 2 Readings"},
        {StringManager::english, "21", L"Logged 21 Readings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        ScreenRig rig(withLanguage(screentest::fixedBoard(), c.language));
        const auto folder = rig.runDir() / "disk" / "Log Files";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "123456_01.txt", std::ios::binary)
            << logfixtures::header("Power", c.total) + logfixtures::titleLine() +
                   logfixtures::row(1);
        rig.requestScreen(Ui::logFilesScreen);
        EXPECT_EQ(screentest::shownText(rig, ScreenKey::NumOfReadingsValue), c.shown);
    }
}

// The diagnostic page in Russian: its versions, the channels chosen and the channel lists read in
// Russian, but for the supply voltages' own names ("+2.5V").
TEST(RussianLayout, TheDiagnosticPageIsInRussian) {
    RussianRig rig(screentest::fixedBoard());
    (*rig).requestScreen(Ui::diagnosticScreen);
    ASSERT_EQ((*rig).shownScreen(), Ui::diagnosticScreen);
    const screentest::Sent screen = (*rig).lastScreen();
    const auto russian = [](const std::wstring& text) {
        return std::any_of(text.begin(), text.end(),
                           [](wchar_t c) { return c >= 0x400 && c <= 0x4FF; });
    };
    std::vector<std::wstring> texts;
    for (const std::wstring* key :
         {&ScreenKey::Version1, &ScreenKey::Version2, &ScreenKey::Version3, &ScreenKey::Version4,
          &ScreenKey::Version5, &ScreenKey::Version6, &ScreenKey::FastValue,
          &ScreenKey::MuxValue}) {
        texts.push_back(screen.text(*key));
    }
    for (const std::wstring* key :
         {&ScreenKey::Fast1Command, &ScreenKey::Fast2Command, &ScreenKey::Mux1Command,
          &ScreenKey::Mux2Command, &ScreenKey::Mux3Command, &ScreenKey::Mux4Command,
          &ScreenKey::Mux5Command, &ScreenKey::Mux6Command, &ScreenKey::Mux7Command,
          &ScreenKey::Mux8Command}) {
        const auto* command = screen.get<Ui::Command>(*key);
        texts.push_back(command ? command->caption : L"<absent>");
    }
    for (const std::wstring& text : texts) {
        EXPECT_TRUE(russian(text)) << "\"" << screentest::narrow(text) << "\" is not in Russian";
    }
}

// Whether every Cyrillic letter, capital and small, draws differently from every other at the
// character height.
bool cyrillicLettersApart(int characterHeight) {
    std::set<Ink> shapes;
    std::wstring letters = L"\u0401\u0451";
    for (wchar_t c = 0x410; c <= 0x44F; ++c)
        letters += c;
    for (wchar_t c : letters)
        shapes.insert(inkOf(std::wstring(1, c), characterHeight));
    return shapes.size() == letters.size();
}

// The views with the head's measuring mode, range and wavelength beside the reading.
bool showsTheSettingsBlock(const GoldenView& view) {
    static const std::set<std::string> names{
        "BarChart",    "Needle",        "LineGraph",    "Numeric",         "PassFail",
        "PulseChart",  "Position",      "Stability",    "Exposure",        "Dosage",
        "LogBarChart", "LogNeedle",     "LogLineGraph", "LogNumeric",      "LogPassFail",
        "LogPulseChart", "LogPosition", "LogStability", "FunctionSettings", "CalibrationFactor"};
    return names.count(view.name) != 0;
}

class RussianSettingsBlocks : public testing::TestWithParam<GoldenView> {};

// The block's mode, drawn in the size the screen chose for it: a size at which no Cyrillic
// letter looks like another ("и" like "н" at 9 pixels).
TEST_P(RussianSettingsBlocks, DrawEveryCyrillicLetterApart) {
    const GoldenView& view = GetParam();
    RussianRig rig(view.options());
    view.show(*rig);
    (*rig).settle();
    const Ui::ScreenParam* mode = (*rig).latest(ScreenKey::MeasureMode);
    ASSERT_NE(mode, nullptr);
    const std::wstring text = mode->value.get<Ui::UiString>()->text();
    const screentest::ScreenPicture screen;
    int drawnHeight = 0;
    for (int height = 6; height <= 16 && drawnHeight == 0; ++height) {
        if (drawnIn(screen, settingsBlockModeRow, inkOf(text, height)))
            drawnHeight = height;
    }
    ASSERT_GT(drawnHeight, 0) << "the measuring mode is not in the block";
    EXPECT_TRUE(cyrillicLettersApart(drawnHeight)) << "drawn " << drawnHeight << " pixels high";
}

std::vector<GoldenView> settingsBlockViews() {
    std::vector<GoldenView> views;
    for (GoldenView& view : allViews()) {
        if (showsTheSettingsBlock(view))
            views.push_back(std::move(view));
    }
    return views;
}

INSTANTIATE_TEST_SUITE_P(Views, RussianSettingsBlocks, testing::ValuesIn(settingsBlockViews()),
                         [](const testing::TestParamInfo<GoldenView>& info) {
                             return info.param.name;
                         });

// The golden view of that name, shown in Russian.
void showInRussian(RussianRig& rig, const std::string& name) {
    const std::vector<GoldenView> views = allViews();
    const auto view = std::find_if(views.begin(), views.end(),
                                   [&](const GoldenView& candidate) { return candidate.name == name; });
    ASSERT_NE(view, views.end()) << name;
    view->show(*rig);
    (*rig).settle();
}

// The runs of columns of `band` that hold ink, left to right, as [first, last] pairs.
std::vector<std::pair<LONG, LONG>> inkColumnRuns(const RECT& band) {
    const screentest::ScreenPicture screen;
    std::vector<std::pair<LONG, LONG>> runs;
    for (LONG x = band.left; x < band.right; ++x) {
        if (screen.count(RECT{x, band.top, x + 1, band.bottom}, screentest::ink) == 0)
            continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

// Where `ink` stands in `area`, searched row by row from the top left; none when it is not drawn
// whole there.
std::optional<POINT> whereDrawn(const screentest::ScreenPicture& screen, const RECT& area, const Ink& ink) {
    for (LONG top = area.top; top + ink.height <= area.bottom; ++top) {
        for (LONG left = area.left; left + ink.width <= area.right; ++left) {
            if (drawnIn(screen, RECT{left, top, left + ink.width, top + ink.height}, ink))
                return POINT{left, top};
        }
    }
    return std::nullopt;
}

// The functions line under the graphs, in either language: every label drawn whole in the
// measurement text font, and a gap of at least two blank columns before its value.
TEST(FunctionsLine, ItsLabelsAreWholeAndStandApartFromTheirValues) {
    constexpr RECT foot{0, 196, 320, 220};
    constexpr UINT labels[] = {10066, 10464, 10465, 10466};
    for (StringManager::Languages language : {StringManager::english, StringManager::russian}) {
        SCOPED_TRACE(language == StringManager::english ? "English" : "Russian");
        RigOptions options = screentest::withScreens(sim::head::HeadProfile::thermopile(), 0);
        options.before = [screens = options.before](board::BoardState& board, sim::head::SimulatedHead& head) {
            screens(board, head);
            ParameterStore::setInt(ParameterId::functionsMeasuringMode, 2, true);
            ParameterStore::setDouble(ParameterId::functionScaleFactor, 2.0, true);
        };
        ScreenRig rig(withLanguage(std::move(options), language));
        rig.requestScreen(Ui::defaultScreen);
        screentest::stream(rig, 8);
        rig.settle();
        const screentest::ScreenPicture screen;
        for (UINT id : labels) {
            const std::wstring label = StringManager::loadString(id);
            SCOPED_TRACE(screentest::narrow(label));
            const Ink ink = inkOf(label, 11);
            const std::optional<POINT> at = whereDrawn(screen, foot, ink);
            ASSERT_TRUE(at) << "the label is not drawn whole";
            const RECT after{at->x + ink.width, at->y, at->x + ink.width + 2, at->y + ink.height};
            EXPECT_EQ(screen.count(after, screentest::ink), 0) << "the value touches its label";
        }
    }
}

// "Файлы:" and the number of files, apart: a space's width between the colon and the digits.
TEST(RussianLayout, TheLogFilesCountStandsApartFromItsLabel) {
    RussianRig rig(screentest::fixedBoard());
    showInRussian(rig, "LogFiles");
    const auto runs = inkColumnRuns(RECT{0, 8, 76, 22});
    ASSERT_GE(runs.size(), 2u);
    const LONG gap = runs.back().first - runs[runs.size() - 2].second - 1;
    EXPECT_GE(gap, 3) << "the count is " << gap << " pixels from the label";
}

// The names of the settings tables end in a colon that shows: a narrow run of ink of its own
// after the last letter, not a dot merged into it. Rows 16 pixels each; the instrument settings'
// language row is looked at with the next row selected, so that it is drawn in ink.
TEST(RussianLayout, TheSettingsNamesShowTheirColons) {
    const struct {
        const char* view;
        std::vector<const wchar_t*> keys;
        std::vector<LONG> rowTops;
    } cases[] = {
        {"DisplaySettings", {}, {50, 66}},
        {"InstrumentSettings", {L"Down"}, {51}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        RussianRig rig(screentest::fixedBoard());
        showInRussian(rig, c.view);
        for (const wchar_t* key : c.keys) (*rig).press(key);
        for (LONG top : c.rowTops) {
            SCOPED_TRACE("the row at y " + std::to_string(top));
            const auto runs = inkColumnRuns(RECT{0, top, 320, top + 16});
            // The name ends where the widest gap of the row, the one before the value, begins.
            std::size_t last = 0;
            for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
                if (runs[i + 1].first - runs[i].second > runs[last + 1].first - runs[last].second)
                    last = i;
            }
            ASSERT_GE(runs.size(), 2u);
            EXPECT_LE(runs[last].second - runs[last].first + 1, 2)
                << "the name's last ink spans x " << runs[last].first << " to " << runs[last].second;
        }
    }
}

}  // namespace
