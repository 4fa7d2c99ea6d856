/*
 * Checks how StringManager picks a language and where each text comes from. The language parameter
 * names the wish, selectLanguage() turns it into a selection, and loadString() then looks in that
 * language's library and falls back to English for each id. A language whose library is not loaded
 * ends up as English. The selection is static state shared by the whole process, so each test
 * begins with startWithLanguage() from the fixture.
 */
#include <gtest/gtest.h>

#include <optional>

#include "meter/core/FatalPolicy.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/StringManager.h"
#include "meter/core/tests/LanguageFixture.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Modules.h"
#include "testsupport/TempDir.h"

namespace {

using StringManagerTest = LanguageFixture;

TEST_F(StringManagerTest, RussianIsSelectedWhenItsLibraryIsThere) {
    startWithLanguage(StringManager::russian);
    EXPECT_TRUE(StringManager::isRussianSelected());
    EXPECT_EQ(StringManager::selectedLanguage(), StringManager::russian);
    EXPECT_EQ(StringManager::loadString(10056), L"Март");
    EXPECT_EQ(StringManager::loadString(10098), L"Старт");
    // Always English, whatever the language.
    EXPECT_EQ(StringManager::loadEnglishString(10056), L"Mar");
}

// The fallback works per string, not per language: Russian stays selected while single texts come
// out in English. Placeholders such as {Day} are returned as they stand, quotes included.
TEST_F(StringManagerTest, IdsTheLibraryLacksComeFromEnglish) {
    startWithLanguage(StringManager::russian);
    EXPECT_EQ(StringManager::loadString(10109), L"Pulse");
    EXPECT_EQ(StringManager::loadString(10343), L"\"{Day}/{Month}/{Year} {Hour}:{Minute}\"");
}

TEST_F(StringManagerTest, MissingLibraryLeavesEnglishSelectedWithoutAMessage) {
    testsupport::TempDir empty;
    // Both scopes must be in place before startWithLanguage(): the folder scope so that the
    // library is not found, the capture so that a message written during the start would be seen.
    platform::kernel::ModuleFolderScope noLibraries(empty.path());
    platform::kernel::DebugCapture debug;
    startWithLanguage(StringManager::russian);
    EXPECT_FALSE(StringManager::isRussianSelected());
    EXPECT_EQ(StringManager::selectedLanguage(), StringManager::english);
    EXPECT_EQ(StringManager::loadString(10056), L"Mar");
    EXPECT_TRUE(debug.text().empty());
    // A library that is not loaded is asked through a null handle: the program's own table.
    EXPECT_EQ(StringManager::languageName(StringManager::russian), L"Russian");
}

// The languages a user can choose: English, and those whose library was loaded.
TEST_F(StringManagerTest, ALanguageIsAvailableWhileItsLibraryIsLoaded) {
    const struct {
        const char* name;
        bool russianThere;
    } cases[] = {{"the Russian library beside the program", true}, {"no library", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir empty;
        // Optional, because the scope must last until the end of the pass; declared inside an if
        // block it would end before startWithLanguage(). It is also destroyed before the folder it
        // points to.
        std::optional<platform::kernel::ModuleFolderScope> noLibraries;
        if (!c.russianThere) noLibraries.emplace(empty.path());
        // English is selected in both cases, so availability depends on the loaded library and not
        // on the selection.
        startWithLanguage(StringManager::english);
        EXPECT_TRUE(StringManager::isAvailable(StringManager::english));
        EXPECT_EQ(StringManager::isAvailable(StringManager::russian), c.russianThere);
        EXPECT_FALSE(StringManager::isAvailable(StringManager::japanese));
        EXPECT_FALSE(StringManager::isAvailable(StringManager::chinese));
    }
}

TEST_F(StringManagerTest, LanguagesWithoutALibraryAndUnknownValuesSelectEnglish) {
    // The parameter may hold a value that cannot be honoured. selectedLanguage() then reports
    // English, the language in effect, rather than the stored number.
    for (WORD language : {1, 3, 7}) {
        startWithLanguage(language);
        EXPECT_FALSE(StringManager::isRussianSelected()) << language;
        EXPECT_EQ(StringManager::selectedLanguage(), StringManager::english) << language;
        EXPECT_EQ(StringManager::loadString(10098), L"Start") << language;
    }
}

TEST_F(StringManagerTest, SelectLanguageFollowsTheParameter) {
    startWithLanguage(StringManager::english);
    EXPECT_EQ(StringManager::loadString(10098), L"Start");
    // Writing the parameter is followed by selectLanguage(), the step at which the stored value is
    // taken up. The way back to English is tested too, so a Russian library left loaded must not
    // keep supplying texts.
    ParameterStore::setInt(ParameterId::language, StringManager::russian, true);
    StringManager::selectLanguage();
    EXPECT_TRUE(StringManager::isRussianSelected());
    EXPECT_EQ(StringManager::loadString(10098), L"Старт");
    ParameterStore::setInt(ParameterId::language, StringManager::english, true);
    StringManager::selectLanguage();
    EXPECT_FALSE(StringManager::isRussianSelected());
    EXPECT_EQ(StringManager::loadString(10098), L"Start");
}

// Each name is asked of that language's own library, whichever language is selected: with English
// chosen, Russian still appears in Cyrillic. The Japanese and Chinese names come out in English
// because those libraries are not loaded.
TEST_F(StringManagerTest, LanguageNamesAsEachLibrarySpellsThem) {
    startWithLanguage(StringManager::english);
    EXPECT_EQ(StringManager::languageName(StringManager::english), L"English");
    EXPECT_EQ(StringManager::languageName(StringManager::japanese), L"Japanese");
    EXPECT_EQ(StringManager::languageName(StringManager::russian), L"Русский");
    EXPECT_EQ(StringManager::languageName(StringManager::chinese), L"Chinese");
}

// English is the last resort, so an id missing there has nothing left to fall back on. With
// Russian selected, loadString() first fails in the Russian library and then stops at its English
// lookup. The line number in the message tells the callers apart: 79 for loadString(), 85 for
// loadEnglishString(). Error 1814 is the Windows code for a resource name that was not found.
TEST_F(StringManagerTest, AnIdEnglishLacksIsFatal) {
    startWithLanguage(StringManager::russian);
    try {
        StringManager::loadString(9999);
        FAIL() << "no stop";
    } catch (const FatalStop& stop) {
        EXPECT_EQ(stop.line(),
                  L"FAILED: 'LoadString(EnglishStrings, id, NULL, 0)' == 0 with GetLastError() == "
                  L"1814 in '.\\StringManager' at line 79\r\n");
    }
    try {
        StringManager::loadEnglishString(9999);
        FAIL() << "no stop";
    } catch (const FatalStop& stop) {
        EXPECT_EQ(stop.line(),
                  L"FAILED: 'LoadString(EnglishStrings, id, NULL, 0)' == 0 with GetLastError() == "
                  L"1814 in '.\\StringManager' at line 85\r\n");
    }
}

}  // namespace
