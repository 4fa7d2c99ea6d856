#pragma once
// A display text: either a text of its own or the id of a string of the string table, which the
// display shows in the language selected at start-up. The id is kept as it is and turned into
// text only when the text is asked for, so a change of language reaches texts already set.

#include <string>

#include <boost/variant.hpp>

namespace Ui {

class UiString {
public:
    // The empty text.
    UiString() = default;
    UiString(std::wstring text) : m_value(std::move(text)) {}
    UiString(const wchar_t* text) : m_value(std::wstring(text)) {}
    static UiString fromStringId(int id);

    bool isStringId() const { return m_value.which() == 1; }
    // The text itself, or the string of the id (its low 16 bits) in the selected language.
    std::wstring text() const;
    // The text of a text UiString; empty for a string id.
    const std::wstring& literalText() const;
    // The string id of an id UiString; 0 for a text.
    int stringId() const;

    friend bool operator==(const UiString& left, const UiString& right) {
        return left.m_value == right.m_value;
    }

private:
    boost::variant<std::wstring, int> m_value;
};

}  // namespace Ui
