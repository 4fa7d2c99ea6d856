#pragma once
// Screen parameters: named, typed values through which the screens describe what a view shows.
// The display stores each as the script-context property "$" + name, with the script type of its
// alternative; a parameter with an identity (the address of the screen's variable it is bound to)
// asks the display to report every later change of that property back.
//
// The alternatives and their order are part of the type: the display and the screens both go by
// the index.

#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/optional.hpp>
#include <boost/variant.hpp>

#include "meter/core/CTimeStamp.h"
#include "meter/core/PowerStatus.h"
#include "meter/ui/Command.h"
#include "meter/ui/UiString.h"

namespace Ui {

struct ScreenParam;

class ScreenParamValue {
public:
    using NumberFormatter = boost::function<std::wstring(double)>;
    using Variant = boost::variant<PowerStatus,               // 0 "PowerStatus"
                                   UiString,                  // 1 "String"
                                   double,                    // 2 "Number"
                                   std::vector<double>,       // 3 "Number[]"
                                   bool,                      // 4 "Bool"
                                   NumberFormatter,           // 5 "NumberFormatter"
                                   Command,                   // 6 "Command"
                                   boost::optional<Command>,  // 7 "Command"
                                   std::vector<Command>,      // 8 "Command[]"
                                   std::vector<UiString>,     // 9 "String[]"
                                   CTimeStamp>;               // 10 "TimeStamp"

    ScreenParamValue() = default;
    template <class T>
    explicit ScreenParamValue(T value) : m_value(std::move(value)) {}

    int which() const { return m_value.which(); }
    const Variant& value() const { return m_value; }
    template <class T>
    const T* get() const {
        return boost::get<T>(&m_value);
    }

    // The builders: each gives a parameter with no identity, except fromEditableDouble, whose
    // identity is the variable itself.
    static ScreenParam fromPowerStatus(const std::wstring& name, PowerStatus value);
    static ScreenParam fromString(const std::wstring& name, const UiString& value);
    static ScreenParam fromDouble(const std::wstring& name, double value);
    static ScreenParam fromEditableDouble(const std::wstring& name, double& variable);
    static ScreenParam fromNumberList(const std::wstring& name, const std::vector<double>& value);
    static ScreenParam fromBool(const std::wstring& name, bool value);
    static ScreenParam fromNumberFormatter(const std::wstring& name, const NumberFormatter& value);
    static ScreenParam fromCommand(const std::wstring& name, const Command& value);
    static ScreenParam fromOptionalCommand(const std::wstring& name,
                                           const boost::optional<Command>& value);
    static ScreenParam fromList(const std::wstring& name, const std::vector<Command>& value);
    static ScreenParam fromStringList(const std::wstring& name, const std::vector<UiString>& value);
    static ScreenParam fromTimeStamp(const std::wstring& name, CTimeStamp value);

private:
    Variant m_value;
};

struct ScreenParam {
    // The property's name without its "$"; the display goes by the text only.
    std::wstring name;
    ScreenParamValue value;
    // Null: changes are not reported.
    const void* identity = nullptr;
};

}  // namespace Ui
