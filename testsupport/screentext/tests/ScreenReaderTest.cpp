#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/PngFile.h"
#include "platform/kernel/Utf8.h"
#include "testsupport/screentext/ScreenReader.h"

namespace {

using screentext::ScreenReader;

const ScreenReader& reader() {
    static const ScreenReader instance;
    return instance;
}

std::vector<std::string> textsOfPicture(const std::string& path) {
    const auto image = platform::gdi::loadPng(path);
    EXPECT_TRUE(image) << path;
    std::vector<std::string> texts;
    if (!image)
        return texts;
    for (const auto& text : reader().read(*image))
        texts.push_back(platform::kernel::toUtf8(text.text));
    return texts;
}

std::vector<std::string> textsOf(const std::string& golden) {
    return textsOfPicture(std::string(VELTRIX_SCREEN_GOLDEN_DIR) + "/" + golden);
}

struct Expected {
    const char* golden;
    std::vector<std::string> texts;
};

// The texts the chaos runs read, of every kind: titles, rows, captions, figures, the reading's
// number and units, messages in the screen's colours and white on red, in both languages.
TEST(ScreenReaderTest, ReadsTheTextsOfGoldenScreens) {
    const Expected cases[] = {
        {"Exposure.png",
         {"Photo 3mW S/N: 456789", "Mode:", "Exposure", "Wavelength:  633", "Time", "Pulses",
          "Stop at", "00:00:01", "20", "Manual", "Stop", "Reset", "20.00", "mJ"}},
        {"LogFinished.png",
         {"Log finished", "Stopped with the Stop key", "\\Removable Disk\\Log Files\\123456_01.txt",
          "Total readings: 43", "Number of overrange: 0", "1.686W", "OK"}},
        // (The second line's descenders reach the white under its bar: the reader loses them.)
        {"LogFinishedLowSpace.png", {"Free space 663 bytes,", "under the 19.1MB a log keeps free"}},
        {"LogBarChart.png",
         {"Log", "000:00:02", "Readings: 42", "Manually", "1.700", "W", "Abort"}},
        {"MainMenu.png",
         {"Menu", "Measure", "Log settings", "Display settings", "Files", "Back", "Colours"}},
        {"InstrumentSettings.png",
         {"Instrument Settings", "Language:", "English", "Mar/05/2013 00:00", "Exit", "Menu"}},
        {"russian/Exposure.png",
         {"Режим:  Экспозиция", "Время", "Импульсы", "Стоп", "Сброс", "00:00:01", "20"}},
        {"russian/LogFinished.png",
         {"Запись завершена", "Показания записаны в:", "Минимум:", "1.000W"}},
    };
    for (const Expected& expected : cases) {
        SCOPED_TRACE(expected.golden);
        const auto texts = textsOf(expected.golden);
        for (const std::string& text : expected.texts) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
        }
    }
}

// The gaps between the strokes of large digits and of graphs take the shapes of small marks;
// none of them is given as a text of its own.
TEST(ScreenReaderTest, GivesNoLoneMarks) {
    for (const char* golden : {"Exposure.png", "LineGraph.png", "Needle.png"}) {
        SCOPED_TRACE(golden);
        for (const std::string& text : textsOf(golden)) {
            EXPECT_NE(text.find_first_not_of(" .,:;'`|!-_"), std::string::npos) << text;
        }
    }
}

// A reading too large for its four digits is drawn as "----" in the reading's size: dashes alone,
// which gaps between strokes never draw that large and that many in a row. The picture is the
// meter's, 2500 W on the 30 W thermopile.
TEST(ScreenReaderTest, ReadsTheReadingOfAValueTooLargeForItsDigits) {
    const auto texts = textsOfPicture(std::string(VELTRIX_SCREEN_TEXT_TEST_DIR) + "/ReadingTooLarge.png");
    for (const std::string text : {"----", "W", "AUTO"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    }
}

// The highlight bar of a selected row lies under the text of the row above, a few blank rows
// below it: a digit's foot above the bar with the bar under it is no large "i", and the digits
// stay digits. The picture is the meter's photodiode settings, "Modify wavelength" selected.
TEST(ScreenReaderTest, ReadsTheRowAboveAHighlightBar) {
    const auto texts =
        textsOfPicture(std::string(VELTRIX_SCREEN_TEXT_TEST_DIR) + "/ModifyWavelengthSelected.png");
    for (const std::string text : {"Wavelength:", "633", "Modify wavelength", "Filter:"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    }
}

}  // namespace
