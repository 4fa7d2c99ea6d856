#pragma once
// The table that turns an entry's kind ("Type", or its name) into a display element: one row per
// element class, searched in order. Adding a kind is adding its class and its row.

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Ui {

class LayoutInterface;
class ScriptContext;
class ScriptGuiElement;

struct ElementFactoryEntry {
    std::wstring_view name;
    std::unique_ptr<ScriptGuiElement> (*create)(const std::wstring& name, LayoutInterface* layout,
                                                ScriptContext* context);
};

std::span<const ElementFactoryEntry> elementFactories();
// The row of that kind, or null.
const ElementFactoryEntry* findElementFactory(std::wstring_view kind);

}  // namespace Ui
