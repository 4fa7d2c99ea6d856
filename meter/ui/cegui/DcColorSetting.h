#pragma once
// An optional colour setting of a device context: inactive until set; setting it again first puts
// the kept colour back, so the colour restored at the end is always the one from before the first
// set.

#include <boost/noncopyable.hpp>

#include "platform/gdi/Gdi.h"

namespace cegui {

template <COLORREF (*Setter)(HDC, COLORREF)>
class DcColorSetting : boost::noncopyable {
public:
    explicit DcColorSetting(HDC dc) : m_dc(dc) {}
    DcColorSetting(HDC dc, const COLORREF& colour) : m_dc(dc) { set(colour); }
    ~DcColorSetting() {
        if (m_active) Setter(m_dc, m_previous);
    }

    void set(const COLORREF& colour) {
        if (m_active) Setter(m_dc, m_previous);
        m_previous = Setter(m_dc, colour);
        m_active = true;
    }

private:
    bool m_active = false;
    HDC m_dc;
    COLORREF m_previous = 0;
};

using TextColor = DcColorSetting<SetTextColor>;
using BackgroundColor = DcColorSetting<SetBkColor>;

}  // namespace cegui
