#pragma once
// The script value types: each C++ value type that a script-context property can hold, with its
// type id and the type name that the script document uses ("Number", "Color[]" ...). An array
// type has the id 10000 plus its element type's id; its value is a vector of the element type.

#include <string>
#include <string_view>

#include <boost/container/vector.hpp>
#include <boost/function.hpp>

#include "meter/core/CTimeStamp.h"
#include "meter/core/PowerStatus.h"
#include "meter/ui/ScriptCommand.h"
#include "meter/ui/ScriptRef.h"
#include "meter/ui/UiString.h"
#include "meter/ui/cegui/DrawTextFormat.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/WinTypes.h"

namespace Ui {

using NumberFormatter = boost::function<std::wstring(double)>;

namespace ScriptTypes {
// The font of an absent definition (it is also the default of every Font property).
LOGFONTW defaultFont();
}  // namespace ScriptTypes

// Scalar types, in type-id order.
template <class T>
struct ScriptType;

template <class T, int Id>
struct ScalarScriptType {
    static constexpr int id = Id;
    static T defaultValue() { return T(); }
};

template <>
struct ScriptType<ScriptRef> : ScalarScriptType<ScriptRef, 0> {
    static constexpr std::wstring_view name = L"Script";
    static constexpr std::wstring_view arrayName = L"Script[]";
};
template <>
struct ScriptType<UiString> : ScalarScriptType<UiString, 1> {
    static constexpr std::wstring_view name = L"String";
    static constexpr std::wstring_view arrayName = L"String[]";
};
template <>
struct ScriptType<LOGFONTW> : ScalarScriptType<LOGFONTW, 2> {
    static constexpr std::wstring_view name = L"Font";
    static constexpr std::wstring_view arrayName = L"Font[]";
    static LOGFONTW defaultValue() { return ScriptTypes::defaultFont(); }
};
template <>
struct ScriptType<PowerStatus> : ScalarScriptType<PowerStatus, 3> {
    static constexpr std::wstring_view name = L"PowerStatus";
    static constexpr std::wstring_view arrayName = L"PowerStatus[]";
};
template <>
struct ScriptType<ScriptCommand> : ScalarScriptType<ScriptCommand, 4> {
    static constexpr std::wstring_view name = L"Command";
    static constexpr std::wstring_view arrayName = L"Command[]";
};
template <>
struct ScriptType<double> : ScalarScriptType<double, 5> {
    static constexpr std::wstring_view name = L"Number";
    static constexpr std::wstring_view arrayName = L"Number[]";
};
template <>
struct ScriptType<DWORD> : ScalarScriptType<DWORD, 6> {
    static constexpr std::wstring_view name = L"Color";
    static constexpr std::wstring_view arrayName = L"Color[]";
};
template <>
struct ScriptType<bool> : ScalarScriptType<bool, 7> {
    static constexpr std::wstring_view name = L"Bool";
    static constexpr std::wstring_view arrayName = L"Bool[]";
};
template <>
struct ScriptType<cegui::DrawTextFormat> : ScalarScriptType<cegui::DrawTextFormat, 8> {
    static constexpr std::wstring_view name = L"TextFormat";
    static constexpr std::wstring_view arrayName = L"TextFormat[]";
};
template <>
struct ScriptType<NumberFormatter> : ScalarScriptType<NumberFormatter, 9> {
    static constexpr std::wstring_view name = L"NumberFormatter";
    static constexpr std::wstring_view arrayName = L"NumberFormatter[]";
};
template <>
struct ScriptType<CTimeStamp> : ScalarScriptType<CTimeStamp, 10> {
    static constexpr std::wstring_view name = L"TimeStamp";
    static constexpr std::wstring_view arrayName = L"TimeStamp[]";
};

template <class T>
struct ScriptType<boost::container::vector<T>> {
    using Element = T;
    static constexpr int id = 10000 + ScriptType<T>::id;
    static constexpr std::wstring_view name = ScriptType<T>::arrayName;
    static boost::container::vector<T> defaultValue() { return {}; }
};

template <class T>
inline constexpr bool isScriptArray = false;
template <class T>
inline constexpr bool isScriptArray<boost::container::vector<T>> = true;

// The eleven scalar types in type-id order, for building per-type tables.
template <class... Ts>
struct ScriptTypeList {};
using ScalarScriptTypes = ScriptTypeList<ScriptRef, UiString, LOGFONTW, PowerStatus, ScriptCommand, double,
                                         DWORD, bool, cegui::DrawTextFormat, NumberFormatter, CTimeStamp>;

}  // namespace Ui
