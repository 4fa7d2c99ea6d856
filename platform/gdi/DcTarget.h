#pragma once
// What a window or screen DC draws on: the window layer gives its DCs a target (the screen surface,
// where the window lies on it, and what of it the DC may touch). Memory DCs draw on their selected
// bitmap instead.

#include <memory>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/RectSet.h"
#include "platform/gdi/Surface.h"

namespace platform::gdi {

class DcTarget {
public:
    virtual ~DcTarget() = default;
    virtual std::shared_ptr<Surface> surface() = 0;
    // Surface position of device point (0, 0).
    virtual POINT surfaceOffset() = 0;
    // The whole device area (a window's client rectangle), device coordinates.
    virtual RECT deviceArea() = 0;
    // What the DC may draw on, device coordinates (the visible part of a window, limited to its
    // update region in a paint DC).
    virtual RectSet visibleRegion() = 0;
};

// A DC over a target; deleted with DeleteDC (ReleaseDC and EndPaint do so).
HDC createTargetDc(std::shared_ptr<DcTarget> target);

}  // namespace platform::gdi
