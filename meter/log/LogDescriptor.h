#pragma once
// What Brain prepares for one log: where it goes, its header and which columns it has.

#include <string>

struct LogDescriptor {
    // Choose one of four timestamp column titles; a log of this meter has (false, true).
    bool titleFlag1 = false;
    bool titleFlag2 = true;
    std::wstring filePath;
    std::wstring notes;
    // The header lines up to the statistics block.
    std::wstring header;
    bool positionColumns = false;
    bool functionColumn = false;
};
