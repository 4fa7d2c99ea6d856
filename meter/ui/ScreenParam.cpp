/*
 * Builds named screen parameters from typed values. Every factory goes through one template, which
 * packs the name, the wrapped value and an identity pointer into a ScreenParam.
 */
#include "meter/ui/ScreenParam.h"

namespace Ui {

namespace {

// The value is taken by copy, so arguments the factories receive by reference are copied here and
// the copy is moved into the wrapper. The identity stays null unless a factory passes one.
template <class T>
ScreenParam param(const std::wstring& name, T value, const void* identity = nullptr) {
    return ScreenParam{name, ScreenParamValue(std::move(value)), identity};
}

}  // namespace

ScreenParam ScreenParamValue::fromPowerStatus(const std::wstring& name, PowerStatus value) {
    return param(name, value);
}
ScreenParam ScreenParamValue::fromString(const std::wstring& name, const UiString& value) {
    return param(name, value);
}
ScreenParam ScreenParamValue::fromDouble(const std::wstring& name, double value) {
    return param(name, value);
}
// Carries the variable's current value together with its address as identity. Later changes to the
// variable do not reach the copied value, and the address is meaningful only while the variable
// lives.
ScreenParam ScreenParamValue::fromEditableDouble(const std::wstring& name, double& variable) {
    return param(name, variable, &variable);
}
ScreenParam ScreenParamValue::fromNumberList(const std::wstring& name,
                                             const std::vector<double>& value) {
    return param(name, value);
}
ScreenParam ScreenParamValue::fromBool(const std::wstring& name, bool value) {
    return param(name, value);
}
ScreenParam ScreenParamValue::fromNumberFormatter(const std::wstring& name,
                                                  const NumberFormatter& value) {
    return param(name, value);
}
ScreenParam ScreenParamValue::fromCommand(const std::wstring& name, const Command& value) {
    return param(name, value);
}
// An empty optional still produces a parameter under this name.
ScreenParam ScreenParamValue::fromOptionalCommand(const std::wstring& name,
                                                  const boost::optional<Command>& value) {
    return param(name, value);
}
ScreenParam ScreenParamValue::fromList(const std::wstring& name,
                                       const std::vector<Command>& value) {
    return param(name, value);
}
ScreenParam ScreenParamValue::fromStringList(const std::wstring& name,
                                             const std::vector<UiString>& value) {
    return param(name, value);
}
ScreenParam ScreenParamValue::fromTimeStamp(const std::wstring& name, CTimeStamp value) {
    return param(name, value);
}

}  // namespace Ui
