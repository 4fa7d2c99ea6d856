/*
 * Formats whatever Get returns, so an overriding Get decides the text.
 */
#include "tool/devices/GuidProperty.h"

namespace property {

std::wstring GuidProperty::ToString() const {
    // 38 characters plus the terminating null.
    wchar_t text[39] = {};
    StringFromGUID2(*Get(), text, 39);
    return text;
}

}  // namespace property
