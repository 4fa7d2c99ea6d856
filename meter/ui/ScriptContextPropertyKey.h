#pragma once
// The key of one script-context property: its name and the property set that holds it (the
// context's property set, or its resource set for a "'Resource" key). Keys are plain values; a
// key with an empty name and no set names nothing.

#include <string>

namespace Ui {

class ScriptPropertySet;

template <class T>
struct ScriptContextPropertyKey {
    std::wstring name;
    ScriptPropertySet* propertySet = nullptr;

    friend bool operator==(const ScriptContextPropertyKey&, const ScriptContextPropertyKey&) = default;
};

}  // namespace Ui
