#pragma once
// HFONT: the LOGFONT it was made from, resolved to a face and a pixel size, with its metrics.

#include "platform/gdi/FontFace.h"
#include "platform/gdi/GdiObject.h"

namespace platform::gdi {

class FontObject final : public GdiObject {
public:
    FontObject(const LOGFONTW& logFont, FontFace& face)
        : m_logFont(logFont), m_face(face), m_pixelSize(face.pixelSizeFor(logFont.lfHeight)),
          m_metrics(face.metrics(m_pixelSize, logFont.lfWeight == 0 ? FW_NORMAL : logFont.lfWeight)) {}
    Kind kind() const override { return Kind::font; }

    const LOGFONTW& logFont() const { return m_logFont; }
    FontFace& face() const { return m_face; }
    int pixelSize() const { return m_pixelSize; }
    const TEXTMETRICW& metrics() const { return m_metrics; }

private:
    LOGFONTW m_logFont;
    FontFace& m_face;
    int m_pixelSize;
    TEXTMETRICW m_metrics;
};

}  // namespace platform::gdi
