#pragma once
// A HID ROM boot loader's reports as the ROM protocol uses them: an open that reads the report
// lengths, whole-report writes and reads, and a close. A failed call leaves the system's error
// as the last error.

#include <cstddef>

#include "platform/kernel/WinTypes.h"

class KtHidReports {
public:
    virtual ~KtHidReports() = default;
    // 0, or the system's error code of the failing step.
    virtual DWORD Open() = 0;
    virtual void Close() = 0;
    // The report lengths of the last successful open, the id byte included.
    virtual std::size_t InputLength() const = 0;
    virtual std::size_t OutputLength() const = 0;
    virtual bool Write(const BYTE* report) = 0;
    virtual bool Read(BYTE* report) = 0;
};
