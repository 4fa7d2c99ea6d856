#pragma once
// The common part of every block transfer: clips the destination rectangle (device coordinates)
// to the destination DC's drawable area and to the source surface, copes with a source that is the
// destination itself, and hands out rows: fn(deviceY, deviceX, n, destination pixels, source
// pixels, source x, source y).

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Rects.h"

namespace platform::gdi {

template <class Fn>
void transfer(DeviceContext& destination, const RECT& dest, Surface& source, POINT sourceTopLeft, Fn&& fn) {
    const LONG w = width(dest);
    const LONG h = height(dest);
    if (w <= 0 || h <= 0) return;
    RECT wanted{sourceTopLeft.x, sourceTopLeft.y, sourceTopLeft.x + w, sourceTopLeft.y + h};
    RECT available = intersection(wanted, source.bounds());
    if (isEmpty(available)) return;
    const LONG shiftX = available.left - sourceTopLeft.x;
    const LONG shiftY = available.top - sourceTopLeft.y;
    RECT clipped{dest.left + shiftX, dest.top + shiftY, dest.left + shiftX + width(available),
                 dest.top + shiftY + height(available)};

    // The drawable area first: finding it may take the window layer's lock, which is never taken
    // while a surface is held.
    RectSet area = destination.drawableArea();
    auto target = destination.surface();
    std::optional<SurfaceAccess> sourceAccess;
    std::shared_ptr<Surface> snapshot;
    Surface* from = &source;
    POINT fromTopLeft{available.left, available.top};
    if (target.get() == &source) {
        // Source and destination may overlap: read from a copy of the source area.
        SurfaceAccess access(source);
        snapshot = std::make_shared<Surface>(width(available), height(available), 32);
        for (LONG y = 0; y < height(available); ++y) {
            const std::uint32_t* row = source.row(available.top + y) + available.left;
            std::copy(row, row + width(available), snapshot->row(y));
        }
        from = snapshot.get();
        fromTopLeft = {0, 0};
    } else {
        sourceAccess.emplace(source);
    }
    Canvas canvas(*target, destination.surfaceOffset(), std::move(area));
    canvas.forEachRow(clipped, [&](LONG y, LONG x, int n, std::uint32_t* pixels) {
        const LONG sx = fromTopLeft.x + (x - clipped.left);
        const LONG sy = fromTopLeft.y + (y - clipped.top);
        fn(y, x, n, pixels, from->row(sy) + sx, available.left + (x - clipped.left),
           available.top + (y - clipped.top));
    });
}

}  // namespace platform::gdi
