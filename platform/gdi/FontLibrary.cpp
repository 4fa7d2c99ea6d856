#include "platform/gdi/FontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <iterator>

namespace platform::gdi {

namespace {

const char* const fontFolder = "/usr/share/fonts/truetype/liberation2/";

struct Family {
    const wchar_t* names[3];
    const char* regular;
    const char* bold;
};

const Family families[] = {
    {{L"liberation serif", L"times new roman", nullptr}, "LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf"},
    {{L"liberation mono", L"courier new", nullptr}, "LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf"},
};
const Family sans{{L"liberation sans", L"arial", nullptr}, "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"};

const Family& familyOf(std::wstring name) {
    std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return std::towlower(c); });
    for (const Family& f : families) {
        for (const wchar_t* known : f.names) {
            if (known && name == known) return f;
        }
    }
    return sans;
}

}  // namespace

FontLibrary& FontLibrary::instance() {
    static FontLibrary library;
    return library;
}

FontLibrary::FontLibrary() {
    if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
}

FontLibrary::~FontLibrary() {
    m_faces.clear();
    if (m_library) FT_Done_FreeType(m_library);
}

FontFace* FontLibrary::face(const std::wstring& faceName, LONG weight) {
    const Family& family = familyOf(faceName);
    const std::string file = weight >= 600 ? family.bold : family.regular;
    std::lock_guard guard(m_facesLock);
    auto it = m_faces.find(file);
    if (it == m_faces.end()) {
        std::ifstream in(fontFolder + file, std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::unique_ptr<FontFace> face;
        if (m_library && !data.empty()) {
            face = std::make_unique<FontFace>(m_library, m_lock, std::move(data));
            if (!face->valid()) face.reset();
        }
        it = m_faces.emplace(file, std::move(face)).first;
    }
    return it->second.get();
}

}  // namespace platform::gdi
