#pragma once
// The font files this layer knows and the mapping of face names to them: "Arial" and every face
// not known here map to Liberation Sans (fonts-liberation2), a weight from 600 up to its bold
// file. Faces are loaded once and kept for the process.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gdi/FontFace.h"

namespace platform::gdi {

class FontLibrary {
public:
    static FontLibrary& instance();

    // Null when the font file cannot be read.
    FontFace* face(const std::wstring& faceName, LONG weight);

private:
    FontLibrary();
    ~FontLibrary();

    std::mutex m_lock;  // FreeType's library and faces
    std::mutex m_facesLock;
    FT_LibraryRec_* m_library = nullptr;
    std::map<std::string, std::unique_ptr<FontFace>> m_faces;  // by file name
};

}  // namespace platform::gdi
