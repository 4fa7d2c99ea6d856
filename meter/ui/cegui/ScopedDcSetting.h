#pragma once
// A device-context setting replaced for the life of the scope: the constructor sets the new value
// and keeps the one it replaced, the destructor sets that back.

#include <boost/noncopyable.hpp>

#include "platform/gdi/Gdi.h"

namespace cegui {

template <class T, T (*Setter)(HDC, T)>
class ScopedDcSetting : boost::noncopyable {
public:
    ScopedDcSetting(HDC dc, T value) : m_dc(dc), m_previous(Setter(dc, value)) {}
    ~ScopedDcSetting() { Setter(m_dc, m_previous); }

private:
    HDC m_dc;
    T m_previous;
};

using ScopedBkColor = ScopedDcSetting<COLORREF, SetBkColor>;
using ScopedTextColor = ScopedDcSetting<COLORREF, SetTextColor>;
using ScopedBkMode = ScopedDcSetting<int, SetBkMode>;
using ScopedTextAlign = ScopedDcSetting<UINT, SetTextAlign>;

}  // namespace cegui
