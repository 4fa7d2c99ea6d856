/*
 * Gives display elements their shared behaviour: loadProperties reads colours, layer, visibility
 * and collapse flags, and the other methods answer the layout from that state. Colours and
 * visibility are held as keys and read at each use, while the layer and the collapse flags are
 * fixed once loaded. Repaint requests go to the owning layout, which also supplies missing
 * colours, so it must exist before loading.
 */
#include "meter/ui/elements/ScriptGuiElement.h"

#include "meter/ui/ScriptError.h"
#include "meter/ui/elements/LayoutInterface.h"

namespace Ui {

ScriptGuiElement::ScriptGuiElement(std::wstring name, LayoutInterface* layout,
                                   ScriptContext* context, int layerMask, bool animated)
    : GuiElement(animated),
      m_name(std::move(name)),
      m_context(context),
      m_layout(layout),
      m_layer(layerMask) {}

ScriptGuiElement::ScriptGuiElement(std::wstring name, LayoutInterface* layout,
                                   ScriptContext* context, bool animated)
    : ScriptGuiElement(std::move(name), layout, context,
                       animated ? foregroundLayer : backgroundLayer, animated) {}

ScriptGuiElement::ScriptGuiElement(std::wstring name, LayoutInterface* layout,
                                   ScriptContext* context, const ElementKind& kind)
    : ScriptGuiElement(std::move(name), layout, context, kind.layer, kind.animated) {}

void ScriptGuiElement::loadProperties(const ScriptRef& definition) {
    // Colours the definition leaves out follow the layout's, which repaints its whole window when
    // they change.
    const ScriptRef foreColor = definition[L"ForeColor"];
    m_foreColor =
        foreColor.isPresent() ? m_context->getKey<DWORD>(foreColor) : m_layout->foreColor();
    const ScriptRef backColor = definition[L"BackColor"];
    m_backColor =
        backColor.isPresent() ? m_context->getKey<DWORD>(backColor) : m_layout->backColor();

    // Without a "Layer" the mask chosen by the constructor stays. The text is compared exactly, so
    // "foreground" in lower case throws as well.
    const ScriptRef layer = definition[L"Layer"];
    if (layer.isPresent()) {
        const std::wstring text = layer.asString();
        if (text == L"Foreground") {
            m_layer = foregroundLayer;
        } else if (text == L"Background") {
            m_layer = backgroundLayer;
        } else {
            throw ScriptError("Invalid value for 'Layer'");
        }
    }

    m_isVisible = m_context->getKey<bool>(definition[L"IsVisible"], true);
    m_isVisibleConnection = connectTo(m_isVisible, &ScriptGuiElement::invalidate);

    // The collapse flags are taken once: they decide the arrangement, which is not redone.
    const auto flag = [&](const wchar_t* name) {
        return currentValue(m_context->getKey<bool>(definition[name], false));
    };
    // "IsCollapsed" takes precedence: when it is true, the two single-direction flags are not
    // read.
    if (flag(L"IsCollapsed")) {
        m_hCollapsed = true;
        m_vCollapsed = true;
    } else {
        m_hCollapsed = flag(L"IsHCollapsed");
        m_vCollapsed = flag(L"IsVCollapsed");
    }
}

bool ScriptGuiElement::isVisible() {
    if (m_hCollapsed || m_vCollapsed) {
        return false;
    }
    // An element whose visibility key has no property set counts as visible.
    return !m_isVisible.propertySet || currentValue(m_isVisible);
}

// No keys by default: an element that overrides handleKey must override this too, or its handler
// is not called.
ScriptGuiElement::KeyMask ScriptGuiElement::keyMask() {
    return 0;
}

void ScriptGuiElement::handleKey(int) {}

SIZE ScriptGuiElement::layoutSize(HDC dc, int availableWidth, int availableHeight) {
    // preferredSize runs for a collapsed element too, and elements set up state in it, such as a
    // graph's plot or a list's rows per column. The collapse then cuts the result: 100 x 40 with
    // only "IsHCollapsed" becomes 0 x 40.
    SIZE size = preferredSize(dc, availableWidth, availableHeight);
    if (m_hCollapsed) {
        size.cx = 0;
    }
    if (m_vCollapsed) {
        size.cy = 0;
    }
    return size;
}

void ScriptGuiElement::invalidate() {
    m_layout->invalidateElement(this);
}

void ScriptGuiElement::invalidateForeground() {
    m_layout->invalidateElementForeground(this);
}

}  // namespace Ui
