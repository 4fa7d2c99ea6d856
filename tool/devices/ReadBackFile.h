#pragma once
// The file a read from a chip fills (an update's read-back, a ROM's memory): its bytes go to a
// whole-file transaction beside it as they arrive, which replaces the file once the read has
// succeeded. A read that fails, or is never kept, leaves an earlier file of that name as it was
// and nothing beside it; a kill leaves at most the transaction's temporary file, which the next
// read of that name takes over. Only where the disk has no room for both does the earlier file go
// before the read (Expect), so that the disk never needs the two at once; a failed read then leaves
// neither.
//
// Used on one thread: the update transport's read and the update operation's memory read. Reads
// of several panels run at once: each counts the room the others are still to take.

#include <optional>
#include <span>
#include <string>

#include "platform/files/WholeFileTransaction.h"
#include "platform/kernel/WinTypes.h"

class ReadBackFile {
public:
    // `fileName` as the file layer takes it (a host path, or a path under a mount).
    explicit ReadBackFile(const std::wstring& fileName);
    ~ReadBackFile();
    ReadBackFile(const ReadBackFile&) = delete;
    ReadBackFile& operator=(const ReadBackFile&) = delete;

    // Once the read's size is known, before its first bytes: where they do not fit beside the
    // earlier file and do fit in its place, that file goes now; where they fit beside it, it stays
    // until Keep. Later calls change nothing.
    void Expect(unsigned long long bytes);
    // The bytes of the earlier file that Expect removed; none where it stays.
    std::optional<unsigned long long> Dropped() const { return m_dropped; }
    // After a failure nothing more is written; the failure is what Keep answers.
    void Append(std::span<const BYTE> bytes);
    // 0 while every step so far worked, else the system error of the one that failed. Made and
    // dropped at once, the file tells whether it can be written at all.
    DWORD Error() const;
    // Puts what was read in place of the file: 0, or the system error of what failed
    // (ERROR_DISK_FULL for a full disk, ERROR_ACCESS_DENIED for a folder that takes no file).
    DWORD Keep();

private:
    // The room the disk under the file has free, less what the reads under way still take; none
    // when the disk does not tell. Called under the lock of those reads' count.
    std::optional<unsigned long long> FreeRoom(unsigned long long promised) const;
    // Gives up what this read still counted on taking.
    void ReleaseRoom(unsigned long long bytes);

    std::wstring m_fileName;
    std::optional<platform::files::WholeFileTransaction> m_file;
    bool m_expected = false;
    // What this read counted on taking and has not written yet.
    unsigned long long m_promised = 0;
    std::optional<unsigned long long> m_dropped;
};
