/*
 * Compares the screen with a stored PNG pixel by pixel, without tolerance, and keeps the actual
 * picture only when pixels differ.
 */
#include "testsupport/GoldenScreen.h"

#include <cstdlib>

#include "platform/gdi/PngFile.h"
#include "platform/user/Screen.h"

namespace testsupport {

testing::AssertionResult screenMatchesGolden(const std::filesystem::path& golden) {
    platform::user::Screen& screen = platform::user::Screen::instance();
    // The variable only has to be set, whatever its value. The comparison below still runs,
    // against the file just written.
    if (std::getenv("VELTRIX_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        if (!screen.savePng(golden.string())) {
            return testing::AssertionFailure() << "cannot write " << golden;
        }
    }
    const auto expected = platform::gdi::loadPng(golden.string());
    if (!expected) {
        return testing::AssertionFailure() << "no golden picture " << golden;
    }
    const std::vector<std::uint32_t> actual = screen.pixels();
    // The loop below indexes both pictures with one counter, so their pixel counts have to agree
    // first.
    if (expected->pixels.size() != actual.size()) {
        return testing::AssertionFailure()
               << golden << " is " << expected->width << " x " << expected->height;
    }
    int differences = 0;
    // A pixel counts once, however far its colour is off.
    for (std::size_t i = 0; i < actual.size(); ++i)
        differences += actual[i] != expected->pixels[i];
    if (differences == 0) {
        return testing::AssertionSuccess();
    }
    const std::filesystem::path kept =
        std::filesystem::absolute("golden-actual") / golden.filename();
    std::filesystem::create_directories(kept.parent_path());
    screen.savePng(kept.string());
    return testing::AssertionFailure()
           << differences << " pixels differ from " << golden << "; the screen is in " << kept;
}

}  // namespace testsupport
