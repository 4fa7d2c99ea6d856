#pragma once
// A property holding a text. A named text property computes its text from its owner in Get when
// the stored text is empty, and keeps it once it is not empty.

#include <mutex>
#include <string>

#include "tool/devices/Property.h"

namespace property {

class StringProperty : public Property {
public:
    // The text, whatever the format.
    std::wstring ToString(const std::wstring& format) const override;
    virtual std::wstring Get() const {
        std::lock_guard lock(m_valueMutex);
        return m_value;
    }
    virtual void Set(const wchar_t* text) { Assign(text ? text : L""); }
    virtual void Assign(const std::wstring& text) {
        std::lock_guard lock(m_valueMutex);
        m_value = text;
    }

protected:
    mutable std::wstring m_value;
    // Device texts are read and filled by the manager's thread and the operations' threads.
    mutable std::mutex m_valueMutex;
};

}  // namespace property
