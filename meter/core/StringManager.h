#pragma once
// The interface texts. The meter's own English table (its module) and the language libraries
// "VXJapanese.dll", "VXRussian.dll" and "VXChinese.dll" share one set of string ids. The language
// chosen by parameter 10 selects a library; a text the selected library lacks comes from English.
//
// One program-wide instance, initialised on the main thread before any other thread starts.
// selectLanguage runs on the main thread; texts may be read from any thread.

#include <string>

#include "platform/kernel/WinTypes.h"

constexpr UINT IDS_ENGLISH = 10034;
constexpr UINT IDS_JAPANESE = 10044;
constexpr UINT IDS_RUSSIAN = 10082;
constexpr UINT IDS_CHINESE = 10018;

class StringManager {
public:
    enum Languages { english = 0, japanese = 1, russian = 2, chinese = 3 };

    StringManager() = delete;

    // Keeps `instance` (the program's module) as the English strings, loads the three language
    // libraries by name (a missing one is skipped without a message) and selects the language.
    // Initialising again releases the libraries of the earlier initialisation.
    static void init(HINSTANCE instance);
    // Selects the library of parameter 10 (English when it is missing or the value is unknown).
    static void selectLanguage();
    static bool isRussianSelected();
    // The language whose texts loadString reads first (english when its library is missing).
    static Languages selectedLanguage();
    // Whether the language's texts are there: English always, another language while its library
    // is loaded.
    static bool isAvailable(Languages language);

    // The text of `id` in the selected language, else in English; an id that English lacks is
    // fatal.
    static std::wstring loadString(UINT id);
    // Always English: texts that must not be translated (log files, head texts).
    static std::wstring loadEnglishString(UINT id);
    // The language's name as that language's own library spells it (a library that is not loaded
    // is asked through a null handle, which reads the program's own table). Empty for a value
    // outside 0 to 3.
    static std::wstring languageName(int language);
};
