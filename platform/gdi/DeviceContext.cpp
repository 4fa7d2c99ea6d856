/*
 * Sets up a DC's default objects and answers what it draws on and where. With a target, the
 * surface, offset and visible region come from it; without one, the selected bitmap is the surface
 * and device (0, 0) is its corner. drawableArea() combines these with the clip region.
 */
#include "platform/gdi/DeviceContext.h"

#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/StockObjects.h"
#include "platform/kernel/LastError.h"

namespace platform::gdi {

DeviceContext::DeviceContext(std::shared_ptr<DcTarget> target) : m_target(std::move(target)) {
    auto select = [](auto& selection, int stockIndex, auto* typeTag) {
        using T = std::remove_pointer_t<decltype(typeTag)>;
        selection.handle = GetStockObject(stockIndex);
        selection.object = lookupObjectAs<T>(selection.handle);
    };
    select(m_state.pen, BLACK_PEN, static_cast<PenObject*>(nullptr));
    select(m_state.brush, WHITE_BRUSH, static_cast<BrushObject*>(nullptr));
    select(m_state.font, SYSTEM_FONT, static_cast<FontObject*>(nullptr));
    // A memory DC needs a bitmap from the start, as surface() and deviceArea() dereference the
    // selected one.
    if (!m_target) {
        m_state.bitmap.handle = defaultBitmap();
        m_state.bitmap.object = lookupObjectAs<BitmapObject>(m_state.bitmap.handle);
    }
}

std::shared_ptr<Surface> DeviceContext::surface() {
    return m_target ? m_target->surface() : m_state.bitmap.object->surface();
}

POINT DeviceContext::surfaceOffset() { return m_target ? m_target->surfaceOffset() : POINT{0, 0}; }

RECT DeviceContext::deviceArea() {
    return m_target ? m_target->deviceArea() : m_state.bitmap.object->surface()->bounds();
}

RectSet DeviceContext::drawableArea() {
    const POINT origin = surfaceOffset();
    RectSet area = m_target ? m_target->visibleRegion() : RectSet(deviceArea());
    // Surface position is device position plus offset, so the bounds move by the negated offset:
    // with offset (100, 50), an 800 by 600 surface covers device (-100, -50) to (700, 550).
    RECT surfaceInDevice = offset(surface()->bounds(), -origin.x, -origin.y);
    area.intersect(surfaceInDevice);
    if (m_state.clipRegion) area.intersect(*m_state.clipRegion);
    return area;
}

std::optional<Pattern> DeviceContext::brushPattern() const {
    return m_state.brush.object->resolve(m_state.textColour, m_state.backgroundColour,
                                         m_state.brushOrigin);
}

std::shared_ptr<DeviceContext> dcOf(HDC dc) {
    auto context = lookupObjectAs<DeviceContext>(dc);
    if (!context) SetLastError(ERROR_INVALID_HANDLE);
    return context;
}

HDC createTargetDc(std::shared_ptr<DcTarget> target) {
    return makeHandle<HDC>(std::make_shared<DeviceContext>(std::move(target)));
}

}  // namespace platform::gdi
