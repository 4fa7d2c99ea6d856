#pragma once
// HDC: the drawing state of a device context and the geometry every drawing call shares (logical
// to device coordinates, the area it may draw on).

#include <memory>
#include <optional>

#include "platform/gdi/BitmapObject.h"
#include "platform/gdi/BrushObject.h"
#include "platform/gdi/Canvas.h"
#include "platform/gdi/DcTarget.h"
#include "platform/gdi/FontObject.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/PenObject.h"

namespace platform::gdi {

class DeviceContext final : public GdiObject {
public:
    // Null target: a memory DC, drawing on its selected bitmap.
    explicit DeviceContext(std::shared_ptr<DcTarget> target);
    Kind kind() const override { return Kind::dc; }

    template <class T>
    struct Selection {
        std::shared_ptr<T> object;
        HGDIOBJ handle = nullptr;
    };

    struct State {
        COLORREF textColour = 0x000000;
        COLORREF backgroundColour = 0xFFFFFF;
        int backgroundMode = OPAQUE;
        UINT textAlign = TA_LEFT | TA_TOP;
        POINT viewportOrigin{0, 0};
        POINT brushOrigin{0, 0};
        POINT position{0, 0};
        std::optional<RectSet> clipRegion;  // device coordinates
        Selection<BitmapObject> bitmap;
        Selection<PenObject> pen;
        Selection<BrushObject> brush;
        Selection<FontObject> font;
    };

    State& state() { return m_state; }
    bool isMemory() const { return !m_target; }

    POINT toDevice(LONG x, LONG y) const {
        return {x + m_state.viewportOrigin.x, y + m_state.viewportOrigin.y};
    }
    RECT toDevice(const RECT& r) const {
        return offset(r, m_state.viewportOrigin.x, m_state.viewportOrigin.y);
    }
    RECT toLogical(const RECT& r) const {
        return offset(r, -m_state.viewportOrigin.x, -m_state.viewportOrigin.y);
    }

    std::shared_ptr<Surface> surface();
    POINT surfaceOffset();
    RECT deviceArea();
    // Device coordinates: the target's visible region within the surface, cut to the clip region.
    RectSet drawableArea();
    // The brush as this DC uses it; none when hollow.
    std::optional<Pattern> brushPattern() const;

private:
    std::shared_ptr<DcTarget> m_target;
    State m_state;
};

// The DC behind a handle; sets ERROR_INVALID_HANDLE when there is none.
std::shared_ptr<DeviceContext> dcOf(HDC dc);

}  // namespace platform::gdi
