#pragma once
// What the display shows: a stack of view layers, one view of the document's "Views" at the
// bottom and the overlay views of "OverlayViews" above it (menus, dialogs, prompts); the last is
// the top. Each layer has two layouts built from the view definition, the view's "Layout" and its
// "MenuPanelLayout", each shown in a window of its own: the menu panel along the bottom of the
// display, as high as its elements, and the view placed in the rest like a layout entry (so that
// a view may be aligned by a menu location).
//
// A layer taken off the stack while code of its own may be running (a key command that pops its
// own overlay) leaves the stack at once but lives on, retired, until destroyRetired is called
// between two pieces of work. Everything runs on the "UI" thread.

#include <memory>
#include <vector>

#include "meter/ui/MenuLocation.h"
#include "meter/ui/ScriptRef.h"
#include "meter/ui/Window.h"
#include "meter/ui/layout/ScriptLayout.h"

namespace Ui {

class ScriptContext;

class ViewStack {
public:
    // Fields in this order, so that a layer's windows go before its layouts.
    struct ViewLayer {
        std::unique_ptr<ScriptLayout> menuPanelLayout;
        std::unique_ptr<ScriptLayout> viewLayout;
        std::unique_ptr<Window> menuPanelWindow;
        std::unique_ptr<Window> viewWindow;
        bool newSet = false;
    };

    ViewStack() = default;
    ~ViewStack();
    ViewStack(const ViewStack&) = delete;
    ViewStack& operator=(const ViewStack&) = delete;

    // Builds a layer from the view definition and puts it on top. `location` places a view with
    // "Menu" alignment. A failure leaves the stack as it was.
    void add(const ScriptRef& view, bool newSet, MenuLocation location, ScriptContext* context);
    // Retires every layer.
    void clear();
    // Retires the top layer; "No overlay views to pop!" when only the view (or nothing) is left.
    void popTop();
    // Retires layers down to and including the top one that started a set; the view stays.
    void popSet();
    void destroyRetired();

    bool empty() const { return m_layers.empty(); }
    std::size_t size() const { return m_layers.size(); }
    ViewLayer& top() { return *m_layers.back(); }
    const ViewLayer& at(std::size_t index) const { return *m_layers.at(index); }

    // Offers a key to the top layer's view layout, then to the menu panel of the layer that is on
    // top after that (the first offer may have changed the stack).
    void offerKey(int keyIndex);
    // Every layer from the view up: its view layout, then its menu panel.
    void tick();
    void relayout();

private:
    std::vector<std::unique_ptr<ViewLayer>> m_layers;
    std::vector<std::unique_ptr<ViewLayer>> m_retired;
};

}  // namespace Ui
