#pragma once
// What the DCs of the window layer draw on: a window (clipped to its visible part and, for a paint
// DC, to the update rectangle it repaints) or the whole screen.

#include <memory>
#include <optional>

#include "platform/gdi/DcTarget.h"
#include "platform/user/Window.h"

namespace platform::user {

class WindowTarget final : public gdi::DcTarget {
public:
    // A null window is the screen.
    WindowTarget(std::shared_ptr<Window> window, std::optional<RECT> paintArea);

    std::shared_ptr<gdi::Surface> surface() override;
    POINT surfaceOffset() override;
    RECT deviceArea() override;
    gdi::RectSet visibleRegion() override;

private:
    std::shared_ptr<Window> m_window;
    std::optional<RECT> m_paintArea;
};

}  // namespace platform::user
