// Every view of the golden-picture tests once more with Russian selected (language 2, the real
// text library beside the program), compared with its own golden picture in golden/russian
// (VELTRIX_UPDATE_GOLDEN=1 draws them anew; look at every picture you change). Besides the
// texts the Russian library keeps in English on purpose, no English word may show.

#include <gtest/gtest.h>

#include <filesystem>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/screens/tests/GoldenViews.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Modules.h"
#include "testsupport/GoldenScreen.h"

namespace {

using screentest::GoldenView;
using screentest::RigOptions;
using screentest::ScreenRig;

std::filesystem::path golden(const std::string& name) {
    return std::filesystem::path(VELTRIX_SCREEN_GOLDEN_DIR) / "russian" / (name + ".png");
}

// The options with Russian chosen in the parameters and the string manager started again, as the
// program starts it, with the library from the folder the build puts it in.
RigOptions inRussian(RigOptions options) {
    options.before = [before = std::move(options.before)](board::BoardState& board,
                                                          sim::head::SimulatedHead& head) {
        if (before)
            before(board, head);
        ParameterStore::setInt(ParameterId::language, StringManager::russian, true);
        platform::kernel::ModuleFolderScope libraries(VXRUSSIAN_FOLDER);
        StringManager::init(GetModuleHandleW(nullptr));
    };
    return options;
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

}  // namespace
