#pragma once
// The bytes of a profile (INI-shaped) file as text, and back: a settings file, a player.ini, a
// world file. The tool writes its narrow text (AnsiText.h); a file that begins with a UTF-16
// byte-order mark (as the private-profile functions of the system the tool comes from read and
// write them, and its editors save them) is UTF-16 in that byte order. A file is written back in
// the encoding it was read in, so that the program that wrote it can read it again.

#include <string>
#include <string_view>

namespace platform::desktop {

enum class ProfileEncoding { narrow, utf16Little, utf16Big };

struct ProfileText {
    // The byte-order mark, when the file has one, is its first character (U+FEFF).
    std::wstring text;
    ProfileEncoding encoding = ProfileEncoding::narrow;
};

ProfileText decodeProfileText(std::string_view bytes);
std::string encodeProfileText(std::wstring_view text, ProfileEncoding encoding);

// Profile text holds no U+0000: text that does is most likely UTF-16 that lost its byte-order mark,
// whose lines would read as nothing the file meant (a line ends at its first 0x00). What to say of
// such a file after its name, without a closing full stop; empty for text that holds none.
std::string nulCharacterFault(const ProfileText& text);

}  // namespace platform::desktop
