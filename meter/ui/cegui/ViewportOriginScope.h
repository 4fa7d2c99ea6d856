#pragma once
// Moves a device context's viewport origin for the life of the scope.

#include <boost/noncopyable.hpp>

#include "platform/gdi/Gdi.h"

namespace cegui {

class ViewportOriginScope : boost::noncopyable {
public:
    ViewportOriginScope(HDC dc, int x, int y, bool absolute = false);
    ~ViewportOriginScope();

    // Absolute: the origin becomes (x, y); else it moves by (x, y).
    void move(int x, int y, bool absolute = false);

private:
    HDC m_dc;
    POINT m_saved;
};

}  // namespace cegui
