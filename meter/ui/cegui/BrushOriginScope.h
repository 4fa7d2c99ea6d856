#pragma once
// Sets a device context's brush origin (device coordinates) for the life of the scope.

#include <boost/noncopyable.hpp>

#include "platform/gdi/Gdi.h"

namespace cegui {

class BrushOriginScope : boost::noncopyable {
public:
    BrushOriginScope(HDC dc, POINT origin);
    ~BrushOriginScope();

private:
    void set(POINT origin, POINT* previous);

    HDC m_dc;
    POINT m_previous{};
};

}  // namespace cegui
