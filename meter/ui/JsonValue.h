#pragma once
// The tree of a parsed JSON document. Texts are wide strings of code points; numbers are doubles.
// Object members are kept ordered by their names compared as UTF-16 code units, so walking an
// object visits its members in that order, not in document order (resource sets are installed in
// that order, so the order is part of the behaviour).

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
struct Utf16Less {
    using is_transparent = void;
    bool operator()(std::wstring_view left, std::wstring_view right) const;
};

using Value = boost::make_recursive_variant<
    Null, std::wstring, double, bool, std::vector<boost::recursive_variant_>,
    std::map<std::wstring, boost::recursive_variant_, Utf16Less>>::type;

using Array = std::vector<Value>;
using Object = std::map<std::wstring, Value, Utf16Less>;

}  // namespace Json
