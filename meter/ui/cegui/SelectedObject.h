#pragma once
// Scoped selection of one GDI object into a device context: the previous object goes back in when
// the selection is released, and an owned object is deleted then.

#include <boost/noncopyable.hpp>

#include "platform/gdi/Gdi.h"

namespace cegui {

class SelectedObject : boost::noncopyable {
public:
    explicit SelectedObject(HDC dc) : m_dc(dc) {}
    SelectedObject(HDC dc, HGDIOBJ object, bool notOwned) : m_dc(dc) { select(object, notOwned); }
    // A font, pen or bitmap that the caller keeps.
    template <class Handle>
    SelectedObject(HDC dc, Handle& object) : m_dc(dc) {
        select(object);
    }
    ~SelectedObject() { release(); }

    void select(HGDIOBJ object, bool notOwned);
    template <class Handle>
    void select(Handle& object) {
        select(static_cast<HGDIOBJ>(object), true);
    }
    void release();

private:
    HDC m_dc;
    HGDIOBJ m_previous = nullptr;
    HGDIOBJ m_owned = nullptr;
};

}  // namespace cegui
