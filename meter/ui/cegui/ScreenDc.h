#pragma once
// The DC of the whole screen for the life of the scope: what surfaces are made compatible with and
// what texts are measured in.

#include <boost/noncopyable.hpp>

#include "platform/user/Windows.h"

namespace cegui {

class ScreenDc : boost::noncopyable {
public:
    ScreenDc() : m_dc(GetDC(nullptr)) {}
    ~ScreenDc() { ReleaseDC(nullptr, m_dc); }
    HDC dc() const { return m_dc; }
    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
};

}  // namespace cegui
