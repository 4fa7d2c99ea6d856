#include "meter/ui/JsonValue.h"

#include <algorithm>
#include <cstdint>

namespace Json {

namespace {

// A key that orders single code points as their first UTF-16 code unit would, keeping the order
// among code points that share a first unit (those above U+FFFF, whose second units follow their
// code point order).
inline std::uint32_t utf16Rank(wchar_t c) {
    const auto codePoint = static_cast<std::uint32_t>(c);
    if (codePoint >= 0xE000 && codePoint <= 0xFFFF) {
        return codePoint + 0x110000;  // above every surrogate pair
    }
    return codePoint;
}

}  // namespace

bool Utf16Less::operator()(std::wstring_view left, std::wstring_view right) const {
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (left[i] != right[i]) {
            return utf16Rank(left[i]) < utf16Rank(right[i]);
        }
    }
    return left.size() < right.size();
}

}  // namespace Json
