#pragma once
// A named, described object of the device layer: device classes, devices, ports, and each named
// value of a device. Properties form a tree through their parent and children, which they do not
// own: the owner of both keeps the order of destruction.

#include <string>
#include <vector>

namespace property {

class Property {
public:
    Property() = default;
    virtual ~Property() = default;
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    // An empty text whatever the format.
    virtual std::wstring ToString(const std::wstring& format) const;

    // Gives a new name, description and parent, and appends this property to the parent's
    // children. It never leaves a former parent's list and never checks for duplicates: whoever
    // re-parents clears the old list first.
    void Init(Property* parent, std::wstring name, std::wstring description);

    const std::wstring& GetName() const { return m_name; }
    // A new name (a port's display text changes with what is connected).
    void SetName(std::wstring name) { m_name = std::move(name); }
    const std::wstring& GetDescription() const { return m_description; }
    Property* GetParent() const { return m_parent; }
    std::vector<Property*>& GetChildren() { return m_children; }
    const std::vector<Property*>& GetChildren() const { return m_children; }

private:
    std::wstring m_name;
    std::wstring m_description;
    Property* m_parent = nullptr;
    std::vector<Property*> m_children;
};

}  // namespace property
