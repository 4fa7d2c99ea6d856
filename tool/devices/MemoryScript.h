#pragma once
// Memory-initialisation scripts: XML files whose root holds "CMD" elements, each a memory write
// with the attributes "addr", "data" and "format" ("0x" then hexadecimal digits, or decimal; an
// absent attribute is 0). The ROM devices write these entries before they load an image.
//
// A script is taken whole or not at all: a file that is empty, no XML document, cut short, or
// that gives one of those attributes a text that is no number (a damaged file) would otherwise
// initialise part of the chip's memory, or none, and still pass.

#include <optional>
#include <string>
#include <vector>

#include "tool/devices/BootImage.h"

class MemoryScript {
public:
    // The entries in document order, or why the text is no whole script.
    struct Checked {
        std::vector<BootImage::Entry> entries;
        // Empty when the script is whole.
        std::wstring problem;
    };
    static Checked Check(const std::wstring& text);
    // Reads the file as 8-bit text in the ANSI code page and checks it; none when the file cannot
    // be opened or read (its error noted as the failure's cause) or is no whole script (13).
    static std::optional<std::vector<BootImage::Entry>> Read(const std::wstring& path);
    // Why the file cannot be used as a script (the system's error in `error`: the read's, or 13
    // for a damaged script); empty when it can.
    static std::wstring ProblemOfFile(const std::wstring& path, DWORD& error);
    // An attribute's number as the scripts write them.
    static DWORD Number(const std::wstring* text);
};
