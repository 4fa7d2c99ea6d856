#pragma once
// Parameter lists in short texts such as "Type:Msc,Vid:0x1234,TimeOut:10": items separated by
// commas, each a key up to and including its colon and a value after it. Nothing is trimmed.

#include <map>
#include <string>

#include "tool/devices/api/Parameter.h"

namespace property {

// Named parameters by their exact key (a command's parameters, or the keys of a search text with
// their colons). The map does not own them.
using ParameterMap = std::map<std::wstring, Parameter*>;

// Hands each item's value to the parameter under its key; unknown keys, items without a colon
// and empty items are skipped. The result is the number of values that matched a value name.
int ParseParameterList(const std::wstring& text, const ParameterMap& parameters);

}  // namespace property
