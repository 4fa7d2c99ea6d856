#pragma once
// The tree of a parsed JSON document. Texts are wide strings of code points; numbers are doubles.
// Object members are kept ordered by their names compared as UTF-16 code units, so walking an
// object visits its members in that order, not in document order (resource sets are installed in
// that order, so the order is part of the behaviour).

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <boost/variant.hpp>

namespace Json {

// JSON null; also what a freshly made value holds.
struct Null {
    friend bool operator==(Null, Null) { return true; }
};

// Orders names as their UTF-16 forms would compare: code points above U+FFFF (a surrogate pair
// there) sort after U+D7FF and before U+E000.
// Transparent, so that members can be found by a string view without making a string.
// Inline: member lookups compare names at every step down the map.
struct Utf16Less {
    using is_transparent = void;
    bool operator()(std::wstring_view left, std::wstring_view right) const {
        const std::size_t common = std::min(left.size(), right.size());
        for (std::size_t i = 0; i < common; ++i) {
            if (left[i] != right[i]) {
                return rank(left[i]) < rank(right[i]);
            }
        }
        return left.size() < right.size();
    }

private:
    // A key that orders single code points as their first UTF-16 code unit would, keeping the
    // order among code points that share a first unit (those above U+FFFF, whose second units
    // follow their code point order).
    static std::uint32_t rank(wchar_t c) {
        const auto codePoint = static_cast<std::uint32_t>(c);
        if (codePoint >= 0xE000 && codePoint <= 0xFFFF) {
            return codePoint + 0x110000;  // above every surrogate pair
        }
        return codePoint;
    }
};

using Value = boost::make_recursive_variant<
    Null, std::wstring, double, bool, std::vector<boost::recursive_variant_>,
    std::map<std::wstring, boost::recursive_variant_, Utf16Less>>::type;

using Array = std::vector<Value>;
using Object = std::map<std::wstring, Value, Utf16Less>;

}  // namespace Json
