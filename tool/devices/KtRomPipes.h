#pragma once
// The bulk-pipe driver of a ROM boot loader as the ROM protocol uses it: whole writes to the out
// pipe, reads of an exact count from the in pipe, and the driver's control requests. Each call
// answers whether it succeeded; a failed call leaves the system's error as the last error.

#include <cstddef>

#include "platform/kernel/WinTypes.h"

class KtRomPipes {
public:
    virtual ~KtRomPipes() = default;
    virtual bool Write(const BYTE* data, std::size_t size) = 0;
    virtual bool Read(BYTE* data, std::size_t size) = 0;
    // A request whose buffer is input and output; succeeds only when exactly `size` bytes came
    // back.
    virtual bool Control(DWORD code, BYTE* buffer, std::size_t size) = 0;
    // The device is still on the bus (its path opens). Any thread may ask.
    virtual bool Present() { return true; }
};
