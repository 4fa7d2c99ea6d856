/*
 * Turns a profile file's bytes into wide text and back, choosing narrow text or UTF-16 by the
 * first two bytes alone; the encoding found travels with the text, so that a caller can write the
 * file back the same way.
 */
#include "platform/desktop/ProfileText.h"

#include "platform/desktop/AnsiText.h"
#include "platform/kernel/Utf16.h"

namespace platform::desktop {

ProfileText decodeProfileText(std::string_view bytes) {
    // An empty or one-byte file matches neither mark and reads as narrow text.
    const bool little = bytes.substr(0, 2) == "\xFF\xFE";
    const bool big = bytes.substr(0, 2) == "\xFE\xFF";
    if (!little && !big) return {ansiToWide(bytes), ProfileEncoding::narrow};
    return {platform::kernel::fromUtf16Bytes(bytes, big), big ? ProfileEncoding::utf16Big : ProfileEncoding::utf16Little};
}

std::string encodeProfileText(std::wstring_view text, ProfileEncoding encoding) {
    if (encoding == ProfileEncoding::narrow) return wideToAnsi(text);
    return platform::kernel::toUtf16Bytes(text, encoding == ProfileEncoding::utf16Big);
}

std::string nulCharacterFault(const ProfileText& text) {
    if (text.text.find(L'\0') == std::wstring::npos) return {};
    return "holds 0x00 bytes, as UTF-16 without its byte-order mark does: save it in UTF-8, Windows-1252 or "
           "UTF-16 with its mark";
}

}  // namespace platform::desktop
