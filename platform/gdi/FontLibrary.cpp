/*
 * Turns a face name and a weight into a loaded face. The name picks a family row, the weight one
 * of its two files, and that file name is the key of a cache guarded by m_facesLock. On a miss the
 * file is located, mapped and opened with the one FreeType library that the singleton owns. The
 * outcome is kept even when it is null, so a font that failed to load is not tried again.
 */
#include "platform/gdi/FontLibrary.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <algorithm>
#include <cwctype>

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig's configuration lives until the process ends and is never finalised (see the
// destructor), so the leak checker of sanitized builds is told not to report it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

namespace platform::gdi {

namespace {

// The names must be in lower case, because familyOf lowers the requested name before it compares;
// unused slots are null and skipped there.
struct Family {
    const wchar_t* names[3];
    const char* family;  // as fontconfig knows it
    const char* regular;
    const char* bold;
};

const Family families[] = {
    {{L"liberation serif", L"times new roman", nullptr}, "Liberation Serif", "LiberationSerif-Regular.ttf",
     "LiberationSerif-Bold.ttf"},
    {{L"liberation mono", L"courier new", nullptr}, "Liberation Mono", "LiberationMono-Regular.ttf",
     "LiberationMono-Bold.ttf"},
};
const Family sans{{L"liberation sans", L"arial", nullptr}, "Liberation Sans", "LiberationSans-Regular.ttf",
                  "LiberationSans-Bold.ttf"};

std::string fontconfigFile(const std::string& family, bool bold) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // FcFontMatch expects both substitutions to have been applied to the pattern first.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    // Fontconfig always offers something; only the family itself, in the weight asked for, will do.
    FcChar8* matchedFamily = nullptr;
    FcChar8* matchedFile = nullptr;
    int weight = 0;
    // The weight test compares two booleans: fontconfig's bold (200) lies above demibold (180) and
    // passes only when bold was asked for, regular (80) only when it was not.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
        FcStrCmpIgnoreCase(matchedFamily, reinterpret_cast<const FcChar8*>(family.c_str())) == 0 &&
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
        (weight >= FC_WEIGHT_DEMIBOLD) == bold && FcPatternGetString(match, FC_FILE, 0, &matchedFile) == FcResultMatch) {
        // The matched string belongs to the pattern, so it is copied before the pattern is
        // destroyed.
        file = reinterpret_cast<const char*>(matchedFile);
    }
    if (match) FcPatternDestroy(match);
    return file;
}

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
    // With a null library face() skips loading and returns null for every name.
    if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
}

FontLibrary::~FontLibrary() {
    // The faces were made with this library, so they must go before it; left to the member
    // destructors, they would go after it.
    m_faces.clear();
    if (m_library) FT_Done_FreeType(m_library);
    // Fontconfig's configuration stays for the process: other libraries of the same process (the
    // tool's toolkit) may still hold its objects when this library goes, so it is never finalised.
}

std::string FontLibrary::locate(const std::string& family, bool bold, const std::string& fileName,
                                const std::string& folder) {
    const std::string file = folder + fileName;
    if (::access(file.c_str(), R_OK) == 0)
        return file;
    return fontconfigFile(family, bold);
}

bool FontLibrary::checkDefaultFaces(std::string& error) {
    // The two weights lie on either side of the 600 limit, so both sans files are opened, and they
    // stay cached for later calls.
    for (LONG weight : {400, 700}) {
        if (!face(L"Arial", weight)) {
            error = std::string("cannot open the font ") + sans.family +
                    (weight >= 600 ? " Bold" : "") + " (looked through fontconfig and in " +
                    packageFolder + "): install the Debian package fonts-liberation2";
            return false;
        }
    }
    return true;
}

FontFace* FontLibrary::face(const std::wstring& faceName, LONG weight) {
    const Family& family = familyOf(faceName);
    const bool bold = weight >= 600;
    const std::string file = bold ? family.bold : family.regular;
    std::lock_guard guard(m_facesLock);
    auto it = m_faces.find(file);
    if (it == m_faces.end()) {
        FontFile bytes(locate(family.family, bold, file, packageFolder));
        std::unique_ptr<FontFace> face;
        if (m_library && !bytes.empty()) {
            face = std::make_unique<FontFace>(m_library, m_lock, std::move(bytes));
            // A file that was mapped but gave no usable face is stored as null, like one that was
            // not found.
            if (!face->valid()) face.reset();
        }
        it = m_faces.emplace(file, std::move(face)).first;
    }
    return it->second.get();
}

}  // namespace platform::gdi
