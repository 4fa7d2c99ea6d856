#pragma once
// The font files this layer knows and the mapping of face names to them: "Arial" and every face
// not known here map to Liberation Sans (fonts-liberation2), a weight from 600 up to its bold
// file. A file is taken from Debian's folder of fonts-liberation2 when it is there, else looked up
// through fontconfig by family name: starting fontconfig (it parses its whole configuration)
// costs more than the rest of the program's start. Faces are loaded once, each file mapped
// (FontFile), and kept for the process.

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

    // Whether the faces every screen draws with (Liberation Sans, regular and bold) open; false
    // with a line naming the missing face, where it was looked for and the package to install.
    bool checkDefaultFaces(std::string& error);

    // The file of `family` in the given weight: `fileName` in `folder` when it is there, else the
    // one fontconfig names for that family; empty when neither exists.
    static std::string locate(const std::string& family, bool bold, const std::string& fileName,
                              const std::string& folder);
    static constexpr const char* packageFolder = "/usr/share/fonts/truetype/liberation2/";

private:
    FontLibrary();
    ~FontLibrary();

    std::mutex m_lock;  // FreeType's library and faces
    std::mutex m_facesLock;
    FT_LibraryRec_* m_library = nullptr;
    std::map<std::string, std::unique_ptr<FontFace>> m_faces;  // by file name
};

}  // namespace platform::gdi
