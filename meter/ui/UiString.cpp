/*
 * Makes a text from a string id and reads either kind back by the type the variant holds; text()
 * looks an id up anew on each call.
 */
#include "meter/ui/UiString.h"

#include "meter/core/StringManager.h"

namespace Ui {

UiString UiString::fromStringId(int id) {
    UiString result;
    result.m_value = id;
    return result;
}

std::wstring UiString::text() const {
    if (const int* id = boost::get<int>(&m_value)) {
        return StringManager::loadString(static_cast<UINT>(*id) & 0xFFFF);
    }
    return boost::get<std::wstring>(m_value);
}

const std::wstring& UiString::literalText() const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::wstring empty;
    const std::wstring* text = boost::get<std::wstring>(&m_value);
    return text ? *text : empty;
}

int UiString::stringId() const {
    const int* id = boost::get<int>(&m_value);
    return id ? *id : 0;
}

}  // namespace Ui
