#pragma once
// A property holding a text. A named text property computes its text from its owner in Get when
// the stored text is empty, and keeps it once it is not empty.

#include "tool/devices/Property.h"

namespace property {

class StringProperty : public Property {
public:
    // The text, whatever the format.
    std::wstring ToString(const std::wstring& format) const override;
    virtual std::wstring Get() const { return m_value; }
    virtual void Set(const wchar_t* text) { m_value = text ? text : L""; }
    virtual void Assign(const std::wstring& text) { m_value = text; }

protected:
    mutable std::wstring m_value;
};

}  // namespace property
