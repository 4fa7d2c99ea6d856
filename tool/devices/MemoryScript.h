#pragma once
// Memory-initialisation scripts: XML files whose root holds "CMD" elements, each a memory write
// with the attributes "addr", "data" and "format" ("0x" then hexadecimal digits, or decimal; an
// absent attribute is 0). The ROM devices write these entries before they load an image.

#include <optional>
#include <string>
#include <vector>

#include "tool/devices/BootImage.h"

class MemoryScript {
public:
    // The entries in document order; none when the text is no XML document.
    static std::vector<BootImage::Entry> Parse(const std::wstring& text);
    // Reads the file as 8-bit text in the ANSI code page and parses it; none when the file cannot
    // be opened or read.
    static std::optional<std::vector<BootImage::Entry>> Read(const std::wstring& path);
    // An attribute's number as the scripts write them.
    static DWORD Number(const std::wstring* text);
};
