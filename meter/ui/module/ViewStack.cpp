/*
 * Builds, stacks and retires the layers the display shows. add lays out the menu panel first,
 * because its height decides the area left for the view, and pushes the finished layer last.
 * Removal moves a layer to a second list, where destroyRetired later frees it, so layout code
 * still running in it stays valid.
 */
#include "meter/ui/module/ViewStack.h"

#include <stdexcept>

#include "meter/ui/ScreenGeometry.h"
#include "meter/ui/ScriptError.h"
#include "meter/ui/layout/ScriptElementArranger.h"

namespace Ui {

namespace {

// Places a whole view: its size is the size its "Layout" reports when built for the area
// offered; a view has nothing beside it to refer to.
class ViewArranger : public ScriptElementArranger {
public:
    ViewArranger(ViewStack::ViewLayer& layer, const ScriptRef& view, ScriptContext* context)
        : m_layer(layer), m_view(view), m_context(context) {}

    SIZE measure(int left, int top, int right, int bottom) override {
        SIZE size{right - left, bottom - top};
        // Measuring also creates the layout: it goes straight into the layer, where add picks it
        // up once the arranger has returned. The constructor replaces the offered size with the
        // one the layout needs.
        m_layer.viewLayout =
            std::make_unique<ScriptLayout>(m_view, m_view[L"Layout"], m_context, size);
        return size;
    }

    RECT rectOf(const std::wstring&) override {
        throw ScriptError("UiModule: View positions cannot have 'Of'");
    }

private:
    ViewStack::ViewLayer& m_layer;
    ScriptRef m_view;
    ScriptContext* m_context;
};

}  // namespace

ViewStack::~ViewStack() {
    clear();
    destroyRetired();
}

void ViewStack::add(const ScriptRef& view, bool newSet, MenuLocation location,
                    ScriptContext* context) {
    auto layer = std::make_unique<ViewLayer>();
    layer->newSet = newSet;
    // The height starts at 0 and is filled in by the layout. If it comes back as 30, the panel
    // window starts at screenHeight - 30 and the view is offered the area above.
    SIZE panel{screenWidth, 0};
    layer->menuPanelLayout =
        std::make_unique<ScriptLayout>(view, view[L"MenuPanelLayout"], context, panel);
    layer->menuPanelWindow =
        std::make_unique<Window>(0, screenHeight - panel.cy, screenWidth, screenHeight);
    layer->menuPanelWindow->setLayout(layer->menuPanelLayout.get());

    ViewArranger arranger(*layer, view, context);
    // A copy: the location stays in force for later views until it is set again.
    std::optional<MenuLocation> menuLocation = location;
    const RECT placed =
        arranger.arrange(view, RECT{0, 0, screenWidth, screenHeight - panel.cy}, menuLocation);
    layer->viewWindow =
        std::make_unique<Window>(placed.left, placed.top, placed.right, placed.bottom);
    layer->viewWindow->setLayout(layer->viewLayout.get());
    // Last step, so an exception in any step above destroys only the unfinished layer.
    m_layers.push_back(std::move(layer));
}

void ViewStack::clear() {
    while (!m_layers.empty()) {
        m_retired.push_back(std::move(m_layers.back()));
        m_layers.pop_back();
    }
}

void ViewStack::popTop() {
    // The bottom layer is the view itself and is never popped here, so at least two layers are
    // needed.
    if (m_layers.size() < 2) {
        throw std::runtime_error("No overlay views to pop!");
    }
    m_retired.push_back(std::move(m_layers.back()));
    m_layers.pop_back();
}

void ViewStack::popSet() {
    for (;;) {
        if (m_layers.size() < 2) {
            throw std::runtime_error("No overlay views to pop!");
        }
        // Read before popTop changes the top. With a view, A (starts a set), B and C stacked in
        // that order, C, B and A go and the view stays.
        const bool startedSet = m_layers.back()->newSet;
        popTop();
        if (startedSet) {
            return;
        }
    }
}

void ViewStack::destroyRetired() {
    // Newest first, as they would have gone had they been destroyed at once.
    while (!m_retired.empty()) {
        m_retired.pop_back();
    }
}

void ViewStack::offerKey(int keyIndex) {
    if (m_layers.empty()) {
        return;
    }
    m_layers.back()->viewLayout->handleKey(keyIndex);
    // If the first offer made an overlay pop itself, the layer beneath is now on top and its menu
    // panel gets the same key.
    if (!m_layers.empty()) {
        m_layers.back()->menuPanelLayout->handleKey(keyIndex);
    }
}

void ViewStack::tick() {
    // Code run by a tick must not add or remove layers, since that would invalidate this
    // iteration; the same holds for relayout.
    for (const auto& layer : m_layers) {
        layer->viewLayout->tick();
        layer->menuPanelLayout->tick();
    }
}

void ViewStack::relayout() {
    for (const auto& layer : m_layers) {
        layer->viewLayout->relayout();
        layer->menuPanelLayout->relayout();
    }
}

}  // namespace Ui
