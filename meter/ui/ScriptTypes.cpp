/*
 * Turns literal script values into the C++ values that properties hold, and command objects into
 * callables. The value parsers work from the given reference alone; the command parsers also take
 * property keys and services from the context. Wrong input gives a default with a debug line, a
 * quiet default or an exception, depending on the type. Doubles pass through a truncating helper
 * before they become integers, as an out-of-range conversion is undefined.
 */
#include "meter/ui/ScriptTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "meter/ui/MultiCommand.h"
#include "meter/ui/ScriptContext.h"
#include "meter/ui/ScriptError.h"
#include "meter/ui/UiServices.h"
#include "platform/kernel/Debug.h"

namespace Ui::ScriptTypes {

namespace {

// A number as an unsigned word, truncated; values no integer can hold give 0 (a direct
// conversion of those would be undefined).
DWORD truncateToWord(double value) {
    const double whole = std::trunc(value);
    // The limits lie just inside the 64-bit range. The negated form also sends NaN to 0, since NaN
    // fails both comparisons.
    if (!(whole > -9.2e18 && whole < 9.2e18)) {
        return 0;
    }
    // Going through 64 bits keeps the low 32 bits of negative and large values: -1.5 gives
    // 4294967295 and 4294967301 gives 5.
    return static_cast<DWORD>(static_cast<std::int64_t>(whole));
}

// A command item's caption, visibility and sub-menu flag, which both item forms read alike.
template <class MakeFunction>
ScriptCommand commandItem(const ScriptRef& value, ScriptContext& context, MakeFunction makeFunction) {
    // Caption and visibility are handed on as keys, not as their present values. The sub-menu flag
    // is read out once here, so a later change of that property does not reach the command.
    ScriptContextPropertyKey<UiString> caption = context.getKey<UiString>(value[L"Caption"]);
    ScriptContextPropertyKey<bool> visibility = context.getKey<bool>(value[L"IsVisible"], true);
    const ScriptContextPropertyKey<bool> subMenu = context.getKey<bool>(value[L"IsSubMenu"], false);
    const bool isSubMenu = *subMenu.propertySet->findProperty(subMenu);
    return ScriptCommand(std::move(caption), false, makeFunction(), isSubMenu, std::move(visibility));
}

}  // namespace

int truncateToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // INT_MAX is exact as a double, so both comparisons are exact too: 3e9 gives 2147483647, -3e9
    // gives -2147483647 and -12.7 gives -12.
    constexpr int bound = std::numeric_limits<int>::max();
    const double whole = std::trunc(value);
    if (whole <= -bound) {
        return -bound;
    }
    if (whole >= bound) {
        return bound;
    }
    return static_cast<int>(whole);
}

ScriptRef parseScriptRef(const ScriptRef& value, ScriptContext&) { return value; }

UiString parseString(const ScriptRef& value, ScriptContext&) {
    if (boost::optional<std::wstring> text = value.tryString()) {
        return UiString(std::move(*text));
    }
    // The id is kept whole, but UiString::text uses only its low 16 bits: 70000 would load string
    // 4464.
    return UiString::fromStringId(truncateToInt(value[L"'String"].asNumber()));
}

LOGFONTW parseFont(const ScriptRef& value, ScriptContext&) { return readFont(value); }

LOGFONTW defaultFont() { return readFont(ScriptRef()); }

LOGFONTW readFont(const ScriptRef& definition) {
    LOGFONTW font{};
    font.lfHeight = -12;
    font.lfWeight = FW_BOLD;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfPitchAndFamily = FF_SWISS;
    const std::wstring_view arial = L"Arial";
    std::copy(arial.begin(), arial.end(), font.lfFaceName);

    if (const boost::optional<double> height = definition[L"Height"].tryNumber()) {
        // A negative height asks GDI for character height instead of cell height, so 14.9 in the
        // script becomes -14. The negation cannot overflow, because truncateToInt never gives
        // INT_MIN.
        font.lfHeight = -truncateToInt(*height);
    }
    if (const boost::optional<std::wstring> weight = definition[L"Weight"].tryString()) {
        if (*weight == L"Normal") {
            font.lfWeight = FW_NORMAL;
        } else if (*weight == L"Bold") {
            font.lfWeight = FW_BOLD;
        } else {
            NKDbgPrintfW(L"UiScript: Font 'Weight' ('%s') invalid\r\n", weight->c_str());
        }
    }
    if (const boost::optional<std::wstring> name = definition[L"Name"].tryString()) {
        // LF_FACESIZE counts the terminator, so a name may have at most 31 characters.
        if (name->size() < static_cast<std::size_t>(LF_FACESIZE)) {
            // Clearing first matters for names shorter than the default: "Abc" written over
            // "Arial" would otherwise read "Abcal".
            std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), L'\0');
            std::copy(name->begin(), name->end(), font.lfFaceName);
        } else {
            NKDbgPrintfW(L"UiScript: Font 'Name' ('%s') too long\r\n", name->c_str());
        }
    }
    return font;
}

double parseNumber(const ScriptRef& value, ScriptContext&) {
    if (const boost::optional<double> number = value.tryNumber()) {
        return *number;
    }
    NKDbgPrintfW(L"UiScript: Not a number\r\n");
    return 0.0;
}

DWORD parseColor(const ScriptRef& value, ScriptContext&) {
    const boost::optional<double> red = value[L"R"].tryNumber();
    const boost::optional<double> green = value[L"G"].tryNumber();
    const boost::optional<double> blue = value[L"B"].tryNumber();
    // With one member missing or not a number, the value itself has to be a number. Red takes the
    // lowest byte: 255, 128, 0 gives 0x80FF. The mask wraps and does not clamp, so 256 counts as
    // 0.
    if (red && green && blue) {
        return (truncateToWord(*red) & 255) | (truncateToWord(*green) & 255) << 8 |
               (truncateToWord(*blue) & 255) << 16;
    }
    return truncateToWord(value.asNumber());
}

bool parseBool(const ScriptRef& value, ScriptContext&) { return value.asBool(); }

cegui::DrawTextFormat parseTextAlignment(const ScriptRef& value, ScriptContext&) {
    const std::wstring alignment = value.asString();
    if (alignment == L"Left") {
        return cegui::DrawTextFormat(DT_LEFT);
    }
    if (alignment == L"Center") {
        return cegui::DrawTextFormat(DT_CENTER);
    }
    if (alignment == L"Right") {
        return cegui::DrawTextFormat(DT_RIGHT);
    }
    NKDbgPrintfW(L"UiScript: Not a text alignment option.\r\n");
    return cegui::DrawTextFormat(DT_LEFT);
}

// Names are read now and copied into the callable, while the services and the context are held as
// plain pointers and must outlive the command.
ScriptCommand::Function parseCommandFunction(const ScriptRef& command, ScriptContext& context) {
    const std::wstring function = command[L"Function"].asString();
    UiServices* services = context.services();
    if (function == L"SetView") {
        return [services, name = command[L"ViewName"].asString()] { services->setView(name); };
    }
    if (function == L"PushOverlayView") {
        const bool newSet = command[L"NewSet"].tryBool().value_or(true);
        return [services, name = command[L"ViewName"].asString(), newSet] { services->pushOverlayView(name, newSet); };
    }
    if (function == L"PopOverlayView") {
        return [services] { services->popOverlayView(); };
    }
    if (function == L"PopOverlayViewSet") {
        return [services] { services->popOverlayViewSet(); };
    }
    if (function == L"SetScreen") {
        return [services, name = command[L"ScreenName"].asString()] { services->requestScreen(name); };
    }
    if (function == L"ApplyResourceSet") {
        return [services, name = command[L"SetName"].asString()] { services->applyResourceSet(name); };
    }
    if (function == L"SetProperty") {
        ScriptRef value = command[L"Value"];
        std::wstring type = command[L"Type"].asString();
        std::wstring name = command[L"Name"].asString();
        // The value stays a script reference and the type just a name; both are handed over when
        // the command runs, so an unknown type goes unnoticed here.
        return [context = &context, name = std::move(name), type = std::move(type), value = std::move(value)] {
            context->executeSetProperty(name, type, value);
        };
    }
    throw ScriptError("Unknown command in script");
}

// The forms are tried in order, so an object with both "Function" and "Commands" runs only the
// function. A bare array becomes a multi-command with an empty caption, and a value of no known
// form gives a default command, not an error.
ScriptCommand parseCommand(const ScriptRef& value, ScriptContext& context) {
    if (value[L"Function"].isPresent()) {
        return commandItem(value, context, [&] { return parseCommandFunction(value, context); });
    }
    const ScriptRef commands = value[L"Commands"];
    if (commands.isPresent()) {
        return commandItem(value, context, [&] {
            return MultiCommand(&context, context.makeArrayKey<ScriptCommand>(commands));
        });
    }
    if (value.isArray()) {
        return ScriptCommand(std::wstring(), false, MultiCommand(&context, context.makeArrayKey<ScriptCommand>(value)));
    }
    return ScriptCommand();
}

}  // namespace Ui::ScriptTypes
