// What the library's texts must keep of the English ones: the same ids, the same printf
// conversions and brace fields, no extra line breaks; and the texts given as they stand.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "langres/russian/tests/RussianLibrary.h"
#include "platform/kernel/LastError.h"

namespace {

using russiantest::RussianTexts;

TEST_F(RussianTexts, HoldEveryListedEnglishIdAndNoOther) {
    for (const auto& [id, text] : russiantest::englishTexts()) {
        bool translated = m_russian.count(id) != 0;
        if (russiantest::isTranslatedId(id) && !translated) {
            ADD_FAILURE() << "English text " << id << " \"" << text
                          << "\" has no Russian row: add its translation to "
                             "langres/russian/RussianStrings.cpp in the same change";
        }
        if (!russiantest::isTranslatedId(id) && translated) {
            ADD_FAILURE() << "id " << id
                          << " stays English while Russian is selected: remove its row "
                          << "from langres/russian/RussianStrings.cpp";
        }
    }
    for (const auto& [id, text] : m_russian) {
        EXPECT_NE(russiantest::englishTexts().count(id), 0u)
            << "Russian row " << id << " \"" << text << "\" has no English text";
    }
}

// Every English text reaches a Russian user in Russian, but for the few shown in English on
// purpose: an English text in an id the library may not hold would stay English on the screen.
TEST_F(RussianTexts, TranslateEveryEnglishTextButThoseShownInEnglish) {
    const std::set<UINT> english(std::begin(russiantest::shownInEnglish),
                                 std::end(russiantest::shownInEnglish));
    for (const auto& [id, text] : russiantest::englishTexts()) {
        if (english.count(id) == 0) {
            EXPECT_NE(m_russian.count(id), 0u)
                << "English text " << id << " \"" << text << "\" has no Russian text";
        }
    }
}

TEST_F(RussianTexts, AreOneRowEachInIdOrderAndCountedWithoutTerminator) {
    const STRING_RESOURCE_TABLE* table = m_library.table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->language, 0x0419);
    for (std::size_t i = 0; i < table->count; ++i) {
        const STRING_RESOURCE& row = table->strings[i];
        if (i > 0) {
            EXPECT_LT(table->strings[i - 1].id, row.id) << "row " << row.id << " out of order";
        }
        EXPECT_EQ(std::wstring(row.text).size(), row.length) << row.id;
    }
}

TEST_F(RussianTexts, LackTheIdsShownInEnglish) {
    for (UINT id : russiantest::shownInEnglish) {
        LPCWSTR text = nullptr;
        SetLastError(0);
        EXPECT_EQ(LoadStringW(m_library.module(), id, reinterpret_cast<LPWSTR>(&text), 0), 0) << id;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND)) << id;
    }
}

// The printf conversions of a text (flags, width, precision, positional index and type, "%%"
// included) and its brace fields, in order.
std::vector<std::wstring> matches(const std::wstring& text, const boost::wregex& pattern) {
    std::vector<std::wstring> found;
    for (boost::wsregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        found.push_back(it->str());
    }
    return found;
}

const boost::wregex conversion(
    L"%(?:[0-9]+\\$)?[-+ #0']*(?:[0-9]+|\\*)?(?:\\.(?:[0-9]+|\\*))?(?:hh|h|ll|l|L|j|z|t)?"
    L"[diouxXeEfFgGaAcCsSpn%]");
const boost::wregex braceField(L"\\{[A-Za-z]+\\}");

TEST_F(RussianTexts, KeepTheConversionsBraceFieldsAndLineBreaksOfTheEnglish) {
    for (const auto& [id, text] : m_russian) {
        SCOPED_TRACE(testing::Message() << id << " \"" << text << "\"");
        const std::wstring english = RussianTexts::english(id);
        EXPECT_EQ(matches(text, conversion), matches(english, conversion));
        EXPECT_EQ(matches(text, braceField), matches(english, braceField));
        EXPECT_LE(std::count(text.begin(), text.end(), L'\n'),
                  std::count(english.begin(), english.end(), L'\n'));
        EXPECT_EQ(text.find_first_of(std::wstring(L"\r\0", 2)), std::wstring::npos);
        EXPECT_FALSE(text.empty());
    }
}

TEST(RussianConversionPattern, FindsEachFormOfTheTable) {
    EXPECT_EQ(matches(L"%d:%02d, %i%% %s %1$d to %2$d; 100% ±50%", conversion),
              (std::vector<std::wstring>{L"%d", L"%02d", L"%i", L"%%", L"%s", L"%1$d", L"%2$d"}));
    EXPECT_EQ(matches(L"Med:{Med} {Day}/{Month}", braceField),
              (std::vector<std::wstring>{L"{Med}", L"{Day}", L"{Month}"}));
}

// Texts the library holds as they stand, even where they read oddly next to the English.
struct GivenText {
    UINT id;
    const wchar_t* text;
};

const GivenText givenTexts[] = {
    {10082, L"Русский"},
    {10088, L"OVER"},
    {10365, L"lowFrqPwr"},
    {10368, L"Pulse Freq :"},
    {10009, L"Заряд батареи %d%% (%d)"},
    {10017, L"Идет подзарядка.\nОбновление экрана через %d:%02d минут"},
    // Russian throughout: an English word inside a Russian sentence reads as a fault.
    {10097, L"Спектральный диапазон от %1$d до %2$d"},
    {10106, L"Автоматическое отключение при уровне заряда батареи ниже %i%%"},
    {10231, L"Низкий:{Low}"},
    {10232, L"Средний:{Med}"},
    {10233, L"Высокий:{High}"},
    {10318, L"Сохранено %s показаний"},
    {10325, L"Показания: от %d до %d"},
    {10168,
     L"Запись лог-файла в текстовом формате на внешний USB диск.  Лог-файл может быть отображен "
     L"как на данном инструменте, так и в графическом формате в PC приложении Orlande."},
    // The months, January to December.
    {10043, L"Янв."},
    {10036, L"Февр."},
    {10056, L"Март"},
    {10003, L"Апр."},
    {10058, L"Май"},
    {10046, L"Июнь"},
    {10045, L"Июль"},
    {10004, L"Авг."},
    {10090, L"Сент."},
    {10065, L"Окт."},
    {10064, L"Нояб."},
    {10023, L"Дек."},
};

// Texts that stay as the English table has them.
constexpr UINT keptEnglish[] = {10018, 10024, 10033, 10034, 10044, 10053, 10062, 10068,
                                10069, 10083, 10108, 10113, 10114, 10115, 10135, 10136,
                                10137, 10140, 10202, 10203, 10320, 10321, 10322};

TEST_F(RussianTexts, HoldTheGivenTextsAsTheyStand) {
    for (const GivenText& given : givenTexts) {
        EXPECT_EQ(m_library.text(given.id), given.text) << given.id;
    }
    for (UINT id : keptEnglish) {
        EXPECT_EQ(m_library.text(id), RussianTexts::english(id)) << id;
        EXPECT_FALSE(RussianTexts::english(id).empty()) << id;
    }
}

// Latin texts on purpose, besides those kept in English and the given Latin rows.
struct LatinText {
    UINT id;
    const char* reason;
};
const LatinText deliberatelyLatin[] = {
    {10340, "UNDER: the pass/fail verdict pairs it with OVER, which stays English"},
};

bool hasCyrillic(const std::wstring& text) {
    return std::any_of(text.begin(), text.end(),
                       [](wchar_t c) { return c >= 0x400 && c <= 0x4FF; });
}

TEST_F(RussianTexts, AreTranslatedUnlessLatinOnPurpose) {
    std::set<UINT> latin(std::begin(keptEnglish), std::end(keptEnglish));
    latin.insert({10088, 10365, 10368});
    for (const LatinText& text : deliberatelyLatin) {
        latin.insert(text.id);
        EXPECT_FALSE(hasCyrillic(m_library.text(text.id))) << text.id << " " << text.reason;
    }
    for (const auto& [id, text] : m_russian) {
        if (latin.count(id) == 0) {
            EXPECT_TRUE(hasCyrillic(text)) << id << " \"" << text << "\" is left untranslated";
        }
    }
}

}  // namespace
