// Every view of the golden-picture tests once more with Russian selected (language 2, the real
// text library beside the program), compared with its own golden picture in golden/russian
// (VELTRIX_UPDATE_GOLDEN=1 draws them anew; look at every picture you change). Besides the
// texts the Russian library keeps in English on purpose, no English word may show.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/screens/tests/GoldenViews.h"
#include "meter/screens/tests/ScreenPixels.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Modules.h"
#include "testsupport/GoldenScreen.h"

namespace {

using screentest::GoldenView;
using screentest::RigOptions;
using screentest::ScreenRig;

constexpr RECT wholeScreen{0, 0, platform::user::screenWidth, platform::user::screenHeight};
// The title, in the screen's top rows.
constexpr RECT titleArea{0, 0, platform::user::screenWidth, 32};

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
    rig.pressAll({L"Enter", L"Down", L"Down", L"Enter"});  // Language, Русский
    ASSERT_TRUE(StringManager::isRussianSelected());
    const std::vector<COLORREF> chosen = screentest::ScreenPicture().cut(wholeScreen);
    rig.requestScreen(Ui::instrumentSettingsScreen);
    EXPECT_TRUE(screentest::ScreenPicture().cut(titleArea) == std::vector<COLORREF>(
                    chosen.begin(), chosen.begin() + titleArea.bottom * platform::user::screenWidth))
        << "the title";
    EXPECT_TRUE(screentest::ScreenPicture().cut(wholeScreen) == chosen);
}

}  // namespace
