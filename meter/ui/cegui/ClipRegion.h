#pragma once
// Scoped narrowing of a device context's clipping to a rectangle (or cutting a rectangle out of
// it). The clipping in force before comes back when the scope ends, so scopes nest.

#include <boost/noncopyable.hpp>

#include "platform/gdi/Gdi.h"

namespace cegui {

class ClipRegion : boost::noncopyable {
public:
    ClipRegion(HDC dc, const RECT& rect, bool exclude = false);
    ~ClipRegion();

    void apply(const RECT& rect, bool exclude = false);

private:
    HDC m_dc;
    HRGN m_saved = nullptr;  // null when the context had no clip region
};

}  // namespace cegui
