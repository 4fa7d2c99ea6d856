#pragma once
// The head's measuring ranges. The list may begin with "dBm" and "AUTO" entries; the head numbers
// its ranges so that the first numeric range is 0, AUTO -1 and dBm -2.

#include "meter/head/Setting.h"

class RangeSetting : public SettingImpl {
public:
    // The list index of head range number 0: how many AUTO and dBm entries come first (0 to 2).
    virtual std::int32_t rangeNumberOffset() const = 0;
};
