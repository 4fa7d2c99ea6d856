/*
 * Keeps the addresses of the bound variables and looks a reported identity up among them before a
 * visitor stores the number.
 */
#include "meter/screens/EditableValues.h"

#include <algorithm>

#include <boost/variant/apply_visitor.hpp>

#include "meter/screens/ScreenParamChangedVisitor.h"
#include "platform/kernel/Debug.h"

Ui::ScreenParam EditableValues::bind(const std::wstring& key, double& variable) {
    // Binding a variable again adds no second entry, so sending a parameter repeatedly does not
    // grow the list.
    if (std::find(m_variables.begin(), m_variables.end(), &variable) == m_variables.end()) {
        m_variables.push_back(&variable);
    }
    return Ui::ScreenParamValue::fromEditableDouble(key, variable);
}

bool EditableValues::write(const FromUiModule::ScreenParamChanged& message) const {
    const auto bound = std::find(m_variables.begin(), m_variables.end(), message.identity);
    if (bound == m_variables.end()) {
        NKDbgPrintfW(L"ScreenParamChanged: no variable is bound to %p\r\n", message.identity);
        return false;
    }
    // The visitor refers to the bound double itself, so a true result means it has already
    // changed.
    if (!boost::apply_visitor(Ui::ScreenParamChangedVisitor(**bound), message.value.value())) {
        NKDbgPrintfW(L"ScreenParamChanged: a value of type %d is not written into a number\r\n",
                     message.value.which());
        return false;
    }
    return true;
}
