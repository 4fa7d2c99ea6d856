#pragma once
// The literal parsers of script values: what each script type accepts when a value is neither
// absent, a binding, a resource reference nor a computed form. A value that is merely wrong (a
// number, a text alignment, a font member) prints a line beginning "UiScript" and keeps the
// default; the others raise ScriptError. Also the parser of script commands.

#include <type_traits>

#include "meter/core/CTimeStamp.h"
#include "meter/core/PowerStatus.h"
#include "meter/ui/ScriptCommand.h"
#include "meter/ui/ScriptRef.h"
#include "meter/ui/ScriptType.h"
#include "meter/ui/UiString.h"
#include "meter/ui/cegui/DrawTextFormat.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/WinTypes.h"

namespace Ui {

class ScriptContext;

namespace ScriptTypes {

// Any value: the property holds a reference to the value itself.
ScriptRef parseScriptRef(const ScriptRef& value, ScriptContext& context);
// A JSON string is a text; otherwise the member "'String" must be a number, the string id.
UiString parseString(const ScriptRef& value, ScriptContext& context);
LOGFONTW parseFont(const ScriptRef& value, ScriptContext& context);
ScriptCommand parseCommand(const ScriptRef& value, ScriptContext& context);
// A JSON number; anything else prints "UiScript: Not a number" and gives 0.0.
double parseNumber(const ScriptRef& value, ScriptContext& context);
// {"R", "G", "B"} (each masked with 255) or a number, the colour word itself.
DWORD parseColor(const ScriptRef& value, ScriptContext& context);
bool parseBool(const ScriptRef& value, ScriptContext& context);
// "Left", "Center" or "Right"; other texts print a message and give left.
cegui::DrawTextFormat parseTextAlignment(const ScriptRef& value, ScriptContext& context);

// The font a definition describes: "Name", "Weight" ("Normal" or "Bold") and "Height" over the
// defaults (-12, bold, "Arial"); nothing here throws.
LOGFONTW readFont(const ScriptRef& definition);

// The callable of a command object, by its "Function" member. Unknown names raise ScriptError
// "Unknown command in script" when the command is parsed, not when it runs.
ScriptCommand::Function parseCommandFunction(const ScriptRef& command, ScriptContext& context);

// The literal parser of a scalar type. PowerStatus, NumberFormatter and TimeStamp have no
// literal form: any value gives the type's default.
template <class T>
T parseLiteral(const ScriptRef& value, ScriptContext& context) {
    if constexpr (std::is_same_v<T, ScriptRef>) {
        return parseScriptRef(value, context);
    } else if constexpr (std::is_same_v<T, UiString>) {
        return parseString(value, context);
    } else if constexpr (std::is_same_v<T, LOGFONTW>) {
        return parseFont(value, context);
    } else if constexpr (std::is_same_v<T, ScriptCommand>) {
        return parseCommand(value, context);
    } else if constexpr (std::is_same_v<T, double>) {
        return parseNumber(value, context);
    } else if constexpr (std::is_same_v<T, DWORD>) {
        return parseColor(value, context);
    } else if constexpr (std::is_same_v<T, bool>) {
        return parseBool(value, context);
    } else if constexpr (std::is_same_v<T, cegui::DrawTextFormat>) {
        return parseTextAlignment(value, context);
    } else {
        static_assert(std::is_same_v<T, PowerStatus> || std::is_same_v<T, NumberFormatter> ||
                      std::is_same_v<T, CTimeStamp>);
        return ScriptType<T>::defaultValue();
    }
}

// A number read from the script as an integer: truncated toward zero, NaN giving 0 and values
// beyond +-INT_MAX clamped to it (converting those directly would be undefined; the symmetric
// range keeps a negation of the result defined).
int truncateToInt(double value);

}  // namespace ScriptTypes
}  // namespace Ui
