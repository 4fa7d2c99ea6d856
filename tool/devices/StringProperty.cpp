/*
 * Formats through the virtual Get, so a derived property's computed text appears too.
 */
#include "tool/devices/StringProperty.h"

namespace property {

std::wstring StringProperty::ToString(const std::wstring&) const { return Get(); }

}  // namespace property
