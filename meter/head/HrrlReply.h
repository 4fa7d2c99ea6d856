#pragma once
// The head's relay report as the diagnostic screen shows it: the text of the last HRRL reply, the
// value of the last RR reply, and the head link's version (major x 100 + minor) taken when the
// HRRL reply arrived. Empty and 0 until the head has answered.

#include <cstdint>
#include <string>

struct HrrlReply {
    std::string text;
    std::int32_t registerValue = 0;
    std::int32_t headLinkVersion = 0;
};
