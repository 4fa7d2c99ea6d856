#pragma once
// The real Russian text library, loaded as the meter loads it (LoadLibraryW by name, from the
// folder the build puts it in), and the English table its ids belong to.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "meter/resources/EnglishStrings.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Resources.h"
#include "platform/kernel/StringTableExport.h"

namespace russiantest {

// The ids the library holds a Russian text for, when the English table has a text for them: the
// listed ids of the range the language libraries were first made with, and every id of the
// program's own texts after it.
struct IdRange {
    UINT first;
    UINT last;
};
inline constexpr UINT firstOwnId = 10384;
inline constexpr IdRange translatedIds[] = {
    {10000, 10000}, {10003, 10108}, {10113, 10143},       {10146, 10160}, {10164, 10233},
    {10235, 10237}, {10250, 10268}, {10270, 10342},       {10344, 10349}, {10351, 10356},
    {10359, 10362}, {10365, 10368}, {firstOwnId, 0xFFFF},
};

// The ids the library lacks on purpose, so that their English text is shown while Russian is
// selected: 10109 "Pulse", 10234 and 10343 (the date patterns), 10357 "Firmware Error.", 10358
// (the wrong-firmware message), 10363 and 10364 (the pulse chart).
inline constexpr UINT shownInEnglish[] = {10109, 10234, 10343, 10357, 10358, 10363, 10364};

inline bool isTranslatedId(UINT id) {
    for (const IdRange& range : translatedIds) {
        if (id >= range.first && id <= range.last) {
            return true;
        }
    }
    return false;
}

// An export of `module` as a `T` (a function or object pointer), or null.
template <class T>
T exported(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Texts by id of a table.
inline std::map<UINT, std::wstring> textsOf(const STRING_RESOURCE_TABLE& table) {
    std::map<UINT, std::wstring> texts;
    for (std::size_t i = 0; i < table.count; ++i) {
        texts.emplace(table.strings[i].id,
                      std::wstring(table.strings[i].text, table.strings[i].length));
    }
    return texts;
}

inline const std::map<UINT, std::wstring>& englishTexts() {
    static const std::map<UINT, std::wstring> texts = textsOf(englishStringTable());
    return texts;
}

// The library, loaded for the life of the object.
class RussianLibrary {
public:
    RussianLibrary() {
        platform::kernel::ModuleFolderScope folder(VXRUSSIAN_FOLDER);
        m_module = LoadLibraryW(L"VXRussian.dll");
    }
    ~RussianLibrary() {
        if (m_module != nullptr) {
            FreeLibrary(m_module);
        }
    }
    RussianLibrary(const RussianLibrary&) = delete;
    RussianLibrary& operator=(const RussianLibrary&) = delete;

    HMODULE module() const { return m_module; }

    // The table the library exports, or null.
    const STRING_RESOURCE_TABLE* table() const {
        auto entry = exported<GET_STRING_RESOURCES_PROC>(m_module, STRING_TABLE_ENTRY_POINT);
        return entry != nullptr ? entry() : nullptr;
    }

    // Every text of the library by id, read with LoadStringW as the meter reads them.
    std::map<UINT, std::wstring> texts() const {
        std::map<UINT, std::wstring> texts;
        if (const STRING_RESOURCE_TABLE* exported = table()) {
            for (std::size_t i = 0; i < exported->count; ++i) {
                UINT id = exported->strings[i].id;
                texts.emplace(id, text(id));
            }
        }
        return texts;
    }

    // LoadStringW's text of `id`: empty when the library lacks it.
    std::wstring text(UINT id) const {
        LPCWSTR text = nullptr;
        int length = LoadStringW(m_module, id, reinterpret_cast<LPWSTR>(&text), 0);
        return std::wstring(text == nullptr ? L"" : text, static_cast<std::size_t>(length));
    }

private:
    HMODULE m_module = nullptr;
};

// Russian and English texts side by side, for every id the library holds.
class RussianTexts : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(m_library.module(), nullptr) << "libVXRussian.so not found in " VXRUSSIAN_FOLDER;
        m_russian = m_library.texts();
        ASSERT_FALSE(m_russian.empty());
    }

    // The English text of `id`, empty when the English table lacks it.
    static std::wstring english(UINT id) {
        auto found = englishTexts().find(id);
        return found == englishTexts().end() ? std::wstring() : found->second;
    }

    RussianLibrary m_library;
    std::map<UINT, std::wstring> m_russian;
};

}  // namespace russiantest
