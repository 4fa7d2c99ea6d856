// The texts of the shipped script document (gui.json): everything it shows in words is a string
// id of the English table, so that a language library can translate it. Literal texts are left
// only where they are not words: numbers, signs, units and the instrument's name. Size samples
// ("Fit") are measured, never shown, and are not looked at.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <boost/regex.hpp>

#include "meter/resources/EnglishStrings.h"
#include "meter/resources/tests/ShippedScript.h"

namespace {

using shippedscript::forEachObject;
using shippedscript::narrow;

std::set<unsigned> englishIds() {
    std::set<unsigned> ids;
    const STRING_RESOURCE_TABLE& table = englishStringTable();
    for (std::size_t i = 0; i < table.count; ++i) {
        ids.insert(table.strings[i].id);
    }
    return ids;
}

TEST(ScriptDocumentTexts, NameOnlyIdsOfTheEnglishTable) {
    const std::set<unsigned> ids = englishIds();
    int references = 0;
    forEachObject(shippedscript::document(), "",
                  [&](const Json::Object& object, const std::string& path) {
                      if (object.count(L"'String") == 0) {
                          return;
                      }
                      const unsigned id = shippedscript::stringId(object);
                      EXPECT_EQ(ids.count(id), 1u) << path << ": no English text " << id;
                      ++references;
                  });
    EXPECT_GT(references, 0);
}

// Members whose text the display shows. The "Name" of a settings table's row is its label;
// elsewhere "Name" names an element and is never shown.
bool isShownMember(const std::string& path, const std::wstring& name) {
    static const std::set<std::wstring> shown = {L"Caption", L"Text", L"Value", L"Format"};
    static const boost::regex settingsRow(".*/Settings/[0-9]+");
    return shown.count(name) != 0 || (name == L"Name" && boost::regex_match(path, settingsRow));
}

// A text without words: what is left after the placeholders ({B}, %02d) is numbers, signs and
// units, or the instrument's name, which no language translates.
bool isWordless(const std::wstring& text) {
    static const boost::wregex placeholders(L"\\{[A-Za-z]+\\}|%[-+ #0]*[0-9]*[dis]");
    static const boost::wregex letters(L"[[:alpha:]]+");
    static const std::set<std::wstring> allowed = {L"E", L"s", L"Hz", L"mm", L"nm", L"Veltrix"};
    const std::wstring rest = boost::regex_replace(text, placeholders, L" ");
    for (boost::wsregex_iterator it(rest.begin(), rest.end(), letters), end; it != end; ++it) {
        if (allowed.count(it->str()) == 0) {
            return false;
        }
    }
    return true;
}

TEST(ScriptDocumentTexts, ShowWordsOnlyThroughStringIds) {
    forEachObject(shippedscript::document(), "",
                  [&](const Json::Object& object, const std::string& path) {
                      for (const auto& [name, member] : object) {
                          const auto* text = boost::get<std::wstring>(&member);
                          if (text != nullptr && isShownMember(path, name)) {
                              EXPECT_TRUE(isWordless(*text))
                                  << path << "/" << narrow(name) << ": \"" << narrow(*text)
                                  << "\" is shown as it stands; give it a string id";
                          }
                      }
                  });
}

TEST(ScriptDocumentTexts, WordlessMeansNumbersUnitsAndPlaceholders) {
    for (const wchar_t* text :
         {L"-10", L"+10", L"{B}.{A} mm", L"{S}{B}.{A} E{X}", L"%02d", L"Veltrix"}) {
        EXPECT_TRUE(isWordless(text)) << narrow(text);
    }
    for (const wchar_t* text : {L"Menu", L"{H} hours", L"Low {L}%", L"Cancel", L"Mode:"}) {
        EXPECT_FALSE(isWordless(text)) << narrow(text);
    }
}

}  // namespace
