#pragma once
// Text conversions: wide text to and from the ANSI code page (Windows-1252, whatever the process
// locale), wide text to and from UTF-8 for the log files, and code-point appenders.
//
// The UTF-8 side follows UTF-16 rules: utf8ToWide appends a code point above U+FFFF as a surrogate
// pair, and wideToUtf8 joins a surrogate pair into one 4-byte sequence. Since our wide characters
// are 32-bit, wideToUtf8 also accepts a code point above U+FFFF stored directly. A NUL character
// passes through both ways unchanged.

#include <string>

// Through WideCharToMultiByte / MultiByteToWideChar with CP_ACP; a character that Windows-1252
// lacks becomes "?". A failure of either call is fatal. The text ends at its first NUL.
std::string narrow(const std::wstring& source);
std::wstring widen(const std::string& source);

// A lone surrogate, or a value beyond U+10FFFF, gives "?".
std::string wideToUtf8(const std::wstring& source);
// Each invalid sequence gives "?"; decoding goes on after the last byte examined (so a plain
// character right after a broken sequence is lost), and a sequence cut off by the end of the text
// ends the decoding.
std::wstring utf8ToWide(const std::string& source);

// Append one code point, 1 to 0x10FFFF (fatal otherwise).
void appendUtf8(std::string& text, unsigned int c);
void appendUtf16(std::wstring& text, unsigned int c);

// Every micro sign (U+00B5) becomes "u", so that units survive narrow log texts.
std::wstring replaceMicroSign(std::wstring text);
