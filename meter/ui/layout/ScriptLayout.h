#pragma once
// One layout of a view: builds the display elements of one layout definition of the script
// document, places them, owns them, binds the view's keys to commands and elements, and keeps the
// view's background and foreground colours. It is the window layout a window paints, and the
// layout interface through which its elements ask for repaints, screen coordinates and their
// default colours.
//
// A definition is an array of entries; each names a layout element (a display element of a kind,
// or a group of further entries) or moves one named earlier, and says where its edges go. The
// named frames keep their rectangles relative to their parent frame, so that a group's final
// place moves its children with it. Within a layer, elements are painted in the order of their
// names.
//
// Built, used and destroyed on the "UI" thread; a window showing it goes before it does.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "meter/ui/Keys.h"
#include "meter/ui/ScriptCommand.h"
#include "meter/ui/ScriptContextOnChangedConnection.h"
#include "meter/ui/ScriptContextPropertyKey.h"
#include "meter/ui/ScriptRef.h"
#include "meter/ui/WindowLayout.h"
#include "meter/ui/elements/LayoutInterface.h"

namespace Ui {

class ScriptContext;
class ScriptGuiElement;

class ScriptLayout : public WindowLayout, public LayoutInterface {
public:
    // A named frame: its rectangle relative to the top-left corner of its parent's absolute
    // rectangle; the parent is null only for the root frame "Window".
    struct LayoutElement {
        RECT rect;
        LayoutElement* parent;
    };

    // `view` is read for "BackColor", "ForeColor" and "Keys"; `definition` is the entry array.
    // `size` gives the area the layout fills and returns the size of the union of the placed
    // top-level entries, (0, 0) when there is none. Script errors leave the constructor.
    ScriptLayout(const ScriptRef& view, const ScriptRef& definition, ScriptContext* context,
                 SIZE& size);
    ~ScriptLayout() override;

    // Runs the view's command for the key, else hands the key to the visible element that takes it.
    void handleKey(int keyIndex);
    // Places every entry again (the elements are measured anew and keep their identity), moves the
    // elements to their new rectangles and repaints the whole window.
    void relayout();

    void invalidateElement(ScriptGuiElement* element) override;
    void invalidateElementRect(ScriptGuiElement* element, const RECT& rect) override;
    void invalidateElementForeground(ScriptGuiElement* element) override;
    POINT elementToScreen(ScriptGuiElement* element, POINT point) override;
    ScriptContextPropertyKey<DWORD> backColor() override { return m_backColor; }
    ScriptContextPropertyKey<DWORD> foreColor() override { return m_foreColor; }

    // What was built: an element by name, the absolute rectangle of a frame, the element that
    // answers a key.
    ScriptGuiElement* findElement(const std::wstring& name) const;
    std::optional<RECT> frameRect(const std::wstring& name) const;
    ScriptGuiElement* keyElement(int keyIndex) const { return m_keyElements.at(keyIndex); }

    static RECT absoluteRect(const LayoutElement& frame);
    // An absolute rectangle relative to `parent`.
    static RECT toLocal(const LayoutElement& parent, const RECT& rect);

private:
    class Impl;

    void readKeyCommand(const ScriptRef& entry);
    void onColorChanged();
    void invalidateWindow();

    ScriptRef m_definition;
    ScriptContext* m_context;
    std::map<std::wstring, std::unique_ptr<ScriptGuiElement>> m_elements;
    std::map<std::wstring, LayoutElement> m_layoutElements;
    std::array<std::optional<ScriptContextPropertyKey<ScriptCommand>>, keyCount> m_keyCommands;
    std::array<ScriptGuiElement*, keyCount> m_keyElements{};
    ScriptContextPropertyKey<DWORD> m_backColor;
    ScriptContextPropertyKey<DWORD> m_foreColor;
    ScriptContextOnChangedConnection m_colorConnection;
};

}  // namespace Ui
