#pragma once
// HBITMAP: a surface, shared with the DCs it is selected into.

#include <memory>

#include "platform/gdi/GdiObject.h"
#include "platform/gdi/Surface.h"

namespace platform::gdi {

class BitmapObject final : public GdiObject {
public:
    explicit BitmapObject(std::shared_ptr<Surface> surface) : m_surface(std::move(surface)) {}
    Kind kind() const override { return Kind::bitmap; }

    const std::shared_ptr<Surface>& surface() const { return m_surface; }

private:
    std::shared_ptr<Surface> m_surface;
};

}  // namespace platform::gdi
