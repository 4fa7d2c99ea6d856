#pragma once
// The display module's services to script commands and elements: the stack of views and overlay
// views, the place of the next "Menu" overlay, screen requests and resource sets. The display
// module implements it; everything runs on the "UI" thread.

#include <string>

#include "meter/ui/MenuLocation.h"

namespace Ui {

class UiServices {
public:
    // Drops every layer, then shows "Views"[name] as a new set.
    virtual void setView(const std::wstring& name) = 0;
    // Adds "OverlayViews"[name] on top; newSet starts a new set of overlays.
    virtual void pushOverlayView(const std::wstring& name, bool newSet) = 0;
    // Removes the top layer.
    virtual void popOverlayView() = 0;
    // Removes the top set of layers.
    virtual void popOverlayViewSet() = 0;
    // Stores where the next overlay view with "Menu" alignment goes.
    virtual void setMenuLocation(int x, int y, unsigned flags) = 0;
    virtual MenuLocation menuLocation() const = 0;
    // Asks the screen-state machine for the screen of that name.
    virtual void requestScreen(const std::wstring& screenName) = 0;
    // Applies "Resources"/"Sets"/name to the script context.
    virtual void applyResourceSet(const std::wstring& setName) = 0;

protected:
    ~UiServices() = default;
};

}  // namespace Ui
