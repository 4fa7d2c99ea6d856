/*
 * Looks a string id up in one module's string table and copies the text out. init stores the
 * program's module and the three library handles, then selectLanguage turns the language parameter
 * into one selected module, which loadString asks before it falls back to English. All of them
 * share one Strings object: the handles are plain fields written by init, while the selection is
 * held in atomics because other threads read it. init has to run before the first lookup.
 */
#include "meter/core/StringManager.h"

#include <atomic>

#include "meter/core/FatalCheck.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Resources.h"

namespace {

struct Strings {
    HINSTANCE english = nullptr;
    HMODULE japanese = nullptr;
    HMODULE russian = nullptr;
    HMODULE chinese = nullptr;
    // Read by the display thread while the main thread may select another language.
    std::atomic<HMODULE> selected{nullptr};
    std::atomic<bool> russianSelected{false};
    std::atomic<StringManager::Languages> language{StringManager::english};
};

Strings& strings() {
    static Strings instance;
    return instance;
}

// The resource text of `id` in `module` (pointer-and-length form, no copy of a buffer); the
// length is 0 when the module lacks the id.
int findString(HMODULE module, UINT id, LPCWSTR& text) {
    // With a buffer size of 0, LoadStringW stores a pointer to the resource text through its
    // buffer argument, hence the cast address of the pointer. That text need not end in a NUL, so
    // callers must use the returned length.
    return LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
}

std::wstring englishString(UINT id, const char* expression, int line) {
    LPCWSTR text = nullptr;
    int length = checkWin32Result(findString(strings().english, id, text), expression,
                                  ".\\StringManager", line);
    return std::wstring(text, static_cast<std::size_t>(length));
}

void release(HMODULE& module) {
    if (module != nullptr) {
        FreeLibrary(module);
        module = nullptr;
    }
}

}  // namespace

void StringManager::init(HINSTANCE instance) {
    Strings& s = strings();
    // Lookups are pointed at the program's module first, because selected may still hold one of
    // the handles released next.
    s.selected = instance;
    release(s.japanese);
    release(s.russian);
    release(s.chinese);
    s.english = instance;
    s.japanese = LoadLibraryW(L"VXJapanese.dll");
    s.russian = LoadLibraryW(L"VXRussian.dll");
    s.chinese = LoadLibraryW(L"VXChinese.dll");
    // Comes last, as it tests the handles just loaded.
    selectLanguage();
}

void StringManager::selectLanguage() {
    struct Library {
        Languages language;
        HMODULE Strings::*handle;
    };
    // The rows hold member pointers, not handles: the table is built once, yet each call sees the
    // handles of the latest init.
    static const Library libraries[] = {
        {japanese, &Strings::japanese},
        {russian, &Strings::russian},
        {chinese, &Strings::chinese},
    };
    Strings& s = strings();
    // Lowered before the module changes and raised again only after it, so that a switch made here
    // does not show the Russian flag beside another language's module.
    s.russianSelected = false;
    int language = ParameterStore::getInt(ParameterId::language, english);
    Languages selected = english;
    HMODULE module = s.english;
    for (const Library& library : libraries) {
        // With parameter 2 and a null Russian handle no row matches, and the English defaults set
        // above stand.
        if (language == library.language && s.*library.handle != nullptr) {
            selected = library.language;
            module = s.*library.handle;
        }
    }
    s.selected = module;
    s.language = selected;
    s.russianSelected = selected == russian;
}

bool StringManager::isRussianSelected() {
    return strings().russianSelected;
}

StringManager::Languages StringManager::selectedLanguage() {
    return strings().language;
}

bool StringManager::isAvailable(Languages language) {
    const Strings& s = strings();
    switch (language) {
        case english:
            return true;
        case japanese:
            return s.japanese != nullptr;
        case russian:
            return s.russian != nullptr;
        case chinese:
            return s.chinese != nullptr;
    }
    return false;
}

std::wstring StringManager::loadString(UINT id) {
    LPCWSTR text = nullptr;
    int length = findString(strings().selected, id, text);
    // When English is the selected module, this repeats the same lookup, now with its result
    // checked.
    if (length == 0) {
        return englishString(id, "LoadString(EnglishStrings, id, NULL, 0)", 79);
    }
    return std::wstring(text, static_cast<std::size_t>(length));
}

std::wstring StringManager::loadEnglishString(UINT id) {
    return englishString(id, "LoadString(EnglishStrings, id, NULL, 0)", 85);
}

std::wstring StringManager::languageName(int language) {
    struct Name {
        HMODULE Strings::*library;
        UINT id;
        const char* expression;
        int line;
    };
    // Indexed by the language value, so the rows must keep the order of the Languages enumerators.
    static const Name names[] = {
        {&Strings::english, IDS_ENGLISH, "LoadString(EnglishStrings, IDS_ENGLISH, NULL, 0)", 95},
        {&Strings::japanese, IDS_JAPANESE, "LoadString(JapaneseStrings, IDS_JAPANESE, NULL, 0)",
         98},
        {&Strings::russian, IDS_RUSSIAN, "LoadString(RussianStrings, IDS_RUSSIAN, NULL, 0)", 101},
        {&Strings::chinese, IDS_CHINESE, "LoadString(ChineseStrings, IDS_CHINESE, NULL, 0)", 104},
    };
    if (language < english || language > chinese) {
        return {};
    }
    const Name& name = names[language];
    LPCWSTR text = nullptr;
    int length = checkWin32Result(findString(strings().*name.library, name.id, text),
                                  name.expression, ".\\StringManager", name.line);
    return std::wstring(text, static_cast<std::size_t>(length));
}
