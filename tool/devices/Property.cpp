/*
 * Links a property into its tree: Init stores the parent and adds itself there; a null parent
 * makes a root.
 */
#include "tool/devices/Property.h"

namespace property {

std::wstring Property::ToString(const std::wstring&) const { return {}; }

void Property::Init(Property* parent, std::wstring name, std::wstring description) {
    m_name = std::move(name);
    m_description = std::move(description);
    m_parent = parent;
    if (parent != nullptr) {
        parent->m_children.push_back(this);
    }
}

}  // namespace property
