/*
 * Puts a RectSet behind a GDI handle; the mutable accessor lets a call replace the area while the
 * handle stays the same.
 */
#pragma once
// HRGN.

#include "platform/gdi/GdiObject.h"
#include "platform/gdi/RectSet.h"

namespace platform::gdi {

class RegionObject final : public GdiObject {
public:
    explicit RegionObject(RectSet rects) : m_rects(std::move(rects)) {}
    Kind kind() const override { return Kind::region; }

    RectSet& rects() { return m_rects; }
    const RectSet& rects() const { return m_rects; }

private:
    RectSet m_rects;
};

}  // namespace platform::gdi
