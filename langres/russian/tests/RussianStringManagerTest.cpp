// The meter's string manager with the real library beside it.

#include <gtest/gtest.h>

#include "langres/russian/tests/RussianLibrary.h"
#include "meter/core/StringManager.h"
#include "meter/core/tests/LanguageFixture.h"
#include "platform/kernel/Debug.h"
#include "testsupport/TempDir.h"

namespace {

// The strings initialised with the libraries of `folder`: the real library's by default.
class RussianStringManager : public LanguageFixture {
protected:
    void startWithLanguage(WORD language, const std::filesystem::path& folder = VXRUSSIAN_FOLDER) {
        platform::kernel::ModuleFolderScope libraries(folder);
        LanguageFixture::startWithLanguage(language);
    }
};

TEST_F(RussianStringManager, LanguageTwoReadsRussianAndFallsBackToEnglish) {
    startWithLanguage(StringManager::russian);
    EXPECT_TRUE(StringManager::isRussianSelected());
    EXPECT_EQ(StringManager::languageName(StringManager::russian), L"Русский");
    EXPECT_EQ(StringManager::loadString(10047), L"Клавиатура заблокирована");
    EXPECT_EQ(StringManager::loadEnglishString(10047), L"Keypad locked");
    // The meter shows the day-first date pattern while Russian is selected; it is English.
    EXPECT_EQ(StringManager::loadString(10343), L"\"{Day}/{Month}/{Year} {Hour}:{Minute}\"");
    EXPECT_EQ(StringManager::loadString(10109), L"Pulse");
}

TEST_F(RussianStringManager, EnglishStaysEnglishWithTheLibraryThere) {
    startWithLanguage(StringManager::english);
    EXPECT_FALSE(StringManager::isRussianSelected());
    EXPECT_EQ(StringManager::loadString(10047), L"Keypad locked");
    // The language list names Russian as the library spells it.
    EXPECT_EQ(StringManager::languageName(StringManager::russian), L"Русский");
}

TEST_F(RussianStringManager, WithoutTheLibraryEveryTextIsEnglishAndNothingIsPrinted) {
    testsupport::TempDir empty;
    platform::kernel::DebugCapture debug;
    startWithLanguage(StringManager::russian, empty.path());
    EXPECT_FALSE(StringManager::isRussianSelected());
    for (const auto& [id, text] : russiantest::englishTexts()) {
        EXPECT_EQ(StringManager::loadString(id), text) << id;
    }
    EXPECT_TRUE(debug.text().empty()) << debug.text();
}

}  // namespace
