/*
 * Loads an icon resource as a private copy, since LR_SHARED is not passed, which is why the
 * destructor must destroy it. Without LR_DEFAULTSIZE, a zero size means the resource's own.
 */
#include "meter/ui/cegui/Icon.h"

#include "meter/core/FatalCheck.h"
#include "meter/core/Instance.h"
#include "platform/kernel/Resources.h"

namespace cegui {

Icon::Icon(unsigned resourceId, SIZE size)
    : m_icon(static_cast<HICON>(checkWin32Result(
          LoadImageW(instance(), MAKEINTRESOURCE(static_cast<WORD>(resourceId)), IMAGE_ICON, size.cx, size.cy, 0),
          "LoadImage(instance(), MAKEINTRESOURCE(resourceId), IMAGE_ICON, size.cx, size.cy, 0)", "icon", __LINE__))) {}

Icon::~Icon() { checkWin32Result(DestroyIcon(m_icon), "DestroyIcon(m_icon)", "icon", __LINE__); }

}  // namespace cegui
