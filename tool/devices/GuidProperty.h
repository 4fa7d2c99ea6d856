#pragma once
// A property holding a GUID, printed in the system's registry form.

#include "platform/desktop/Guid.h"
#include "tool/devices/Property.h"

namespace property {

class GuidProperty : public Property {
public:
    using Property::ToString;
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of Get.
    virtual std::wstring ToString() const;
    virtual const GUID* Get() const { return &m_value; }
    virtual void Set(const GUID& value) { m_value = value; }
    virtual void Assign(const GUID& value) { Set(value); }

protected:
    mutable GUID m_value = GUID_NULL;
};

}  // namespace property
