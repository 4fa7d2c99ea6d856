#pragma once
// An icon of the program's resources at a requested size (0 x 0: its own), destroyed at the end
// (unit "icon" in fatal checks).

#include <boost/noncopyable.hpp>

#include "platform/gdi/Gdi.h"

namespace cegui {

class Icon : boost::noncopyable {
public:
    Icon(unsigned resourceId, SIZE size);
    ~Icon();

    HICON handle() const { return m_icon; }
    operator HICON() const { return m_icon; }

private:
    HICON m_icon;
};

}  // namespace cegui
