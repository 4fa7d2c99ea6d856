/*
 * Splits the text at its commas and each item at its first colon, then hands the value to the
 * parameter stored under the key.
 */
#include "tool/devices/api/ParameterList.h"

namespace property {

int ParseParameterList(const std::wstring& text, const ParameterMap& parameters) {
    int matched = 0;
    std::wstring rest = text;
    while (!rest.empty()) {
        std::wstring item;
        std::size_t comma = rest.find(L',');
        if (comma == std::wstring::npos) {
            item = rest;
            rest.clear();
        } else {
            item = rest.substr(0, comma);
            rest = rest.substr(comma + 1);
        }
        std::size_t colon = item.find(L':');
        if (colon == std::wstring::npos) {
            continue;
        }
        // The colon stays in the key: "Vid:0x1234" looks up "Vid:" and passes on "0x1234". Later
        // colons belong to the value.
        std::wstring key = item.substr(0, colon + 1);
        auto it = parameters.find(key);
        if (it == parameters.end() || it->second == nullptr) {
            continue;
        }
        matched += it->second->Parse(item.substr(colon + 1));
    }
    return matched;
}

}  // namespace property
