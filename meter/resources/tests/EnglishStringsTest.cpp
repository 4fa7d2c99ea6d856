/*
 * Checks the English string table in two ways. One test walks the table itself for repeated ids,
 * empty texts and wrong lengths. The other registers the program's resources and reads sample
 * strings back through LoadStringW, so it covers the lookup by module as well.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "meter/resources/EnglishStrings.h"
#include "meter/resources/ProgramResources.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Resources.h"

namespace {

std::wstring programString(UINT id) {
    LPCWSTR text = nullptr;
    // A buffer size of 0 makes LoadStringW store a pointer to the resource's own characters in
    // `text` instead of copying them. They need not end in a null, so the returned length bounds
    // the copy.
    int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, length) : std::wstring();
}

TEST(EnglishStrings, EveryIdOnceAndNoEmptyText) {
    const STRING_RESOURCE_TABLE& table = englishStringTable();
    std::set<unsigned> ids;
    for (std::size_t i = 0; i < table.count; ++i) {
        EXPECT_TRUE(ids.insert(table.strings[i].id).second) << table.strings[i].id;
        EXPECT_GT(table.strings[i].length, 0u) << table.strings[i].id;
        EXPECT_EQ(std::wstring(table.strings[i].text).size(), table.strings[i].length);
    }
}

TEST(EnglishStrings, AreTheProgramModulesStrings) {
    registerProgramResources();
    // Registering again must leave every lookup below working.
    registerProgramResources();
    struct Row {
        UINT id;
        std::wstring text;
    };
    const Row rows[] = {
        {10034, L"English"},
        {10044, L"Japanese"},
        {10082, L"Russian"},
        {10018, L"Chinese"},
        {10043, L"Jan"},
        {10023, L"Dec"},
        {10017, L"Instrument is charging.\nNext screen update in  %d:%02d minutes."},
        {10343, L"\"{Day}/{Month}/{Year} {Hour}:{Minute}\""},
        {10354,
         L"Sum irradiance measurements over time. Displayed as joules per square centimeter "
         L"(J/cm\u00B2)."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(programString(row.id), row.text) << row.id;
    }
}

}  // namespace
