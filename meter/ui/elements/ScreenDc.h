#pragma once
// The device context of the whole screen, released at the end of the scope. Elements make their
// off-screen surfaces compatible with it.

#include <boost/noncopyable.hpp>

#include "platform/gdi/Gdi.h"
#include "platform/user/Windows.h"

namespace Ui {

class ScreenDc : boost::noncopyable {
public:
    ScreenDc() : m_dc(GetDC(nullptr)) {}
    ~ScreenDc() { ReleaseDC(nullptr, m_dc); }

    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
};

}  // namespace Ui
