#pragma once
// HICON: an AND mask and an XOR image. With a colour image both are the icon's size; a mask-only
// icon keeps one monochrome mask of twice the height (AND above, XOR below).

#include <memory>

#include "platform/gdi/GdiObject.h"
#include "platform/gdi/Surface.h"

namespace platform::gdi {

class IconObject final : public GdiObject {
public:
    IconObject(std::shared_ptr<Surface> mask, std::shared_ptr<Surface> colour, bool isIcon, POINT hotspot)
        : m_mask(std::move(mask)), m_colour(std::move(colour)), m_isIcon(isIcon), m_hotspot(hotspot) {}
    Kind kind() const override { return Kind::icon; }

    const std::shared_ptr<Surface>& mask() const { return m_mask; }
    // Null for a mask-only icon.
    const std::shared_ptr<Surface>& colour() const { return m_colour; }
    bool isIcon() const { return m_isIcon; }
    POINT hotspot() const { return m_hotspot; }
    int width() const { return m_mask->width(); }
    int height() const { return m_colour ? m_colour->height() : m_mask->height() / 2; }

private:
    std::shared_ptr<Surface> m_mask;
    std::shared_ptr<Surface> m_colour;
    bool m_isIcon;
    POINT m_hotspot;
};

}  // namespace platform::gdi
