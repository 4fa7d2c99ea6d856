#include "meter/ui/UiString.h"

namespace Ui {

UiString UiString::fromStringId(int id) {
    UiString result;
    result.m_value = id;
    return result;
}

const std::wstring& UiString::literalText() const {
    static const std::wstring empty;
    const std::wstring* text = boost::get<std::wstring>(&m_value);
    return text ? *text : empty;
}

int UiString::stringId() const {
    const int* id = boost::get<int>(&m_value);
    return id ? *id : 0;
}

}  // namespace Ui
