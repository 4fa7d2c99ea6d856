#pragma once
// A three-part version (major, minor, revision), printed "%03d.%03d.%03d".

#include <string>

#include "platform/kernel/WinTypes.h"

struct QsVersionInfo {
    QsVersionInfo(WORD major = 0, WORD minor = 0, WORD revision = 0)
        : major(major), minor(minor), revision(revision) {}
    virtual ~QsVersionInfo() = default;
    QsVersionInfo(const QsVersionInfo&) = default;
    QsVersionInfo& operator=(const QsVersionInfo&) = default;

    // With `bcd`, the value holds packed BCD as it lay in memory: the digits of its first byte
    // are the thousands and hundreds, those of its second byte the tens and units.
    void SetMajor(WORD value, bool bcd = false) { major = Decode(value, bcd); }
    void SetMinor(WORD value, bool bcd = false) { minor = Decode(value, bcd); }
    void SetRevision(WORD value, bool bcd = false) { revision = Decode(value, bcd); }
    WORD GetMajor() const { return major; }
    WORD GetMinor() const { return minor; }
    WORD GetRevision() const { return revision; }
    void Clear() { major = minor = revision = 0; }

    std::wstring ToString() const;
    static std::wstring FormatFields(const wchar_t* format, WORD first, WORD second, WORD third);

    WORD major;
    WORD minor;
    WORD revision;

private:
    static WORD Decode(WORD value, bool bcd);
};
