#pragma once
// Appends whole lines to a log file so that the file always ends with a whole line. A write that
// stops part way (the disk filled up, or went) cuts the file back to the last line end it put
// down. Any thread that owns the file for the moment.

#include <cstddef>
#include <string_view>

#include "platform/kernel/WinTypes.h"

namespace LogFileAppend {

struct Result {
    // Bytes of the text the file holds now: whole lines only.
    std::size_t kept;
    // ERROR_SUCCESS when every byte was written.
    DWORD error;
};

// `lines` ends with a line end.
Result appendWholeLines(HANDLE file, std::string_view lines);

}  // namespace LogFileAppend
