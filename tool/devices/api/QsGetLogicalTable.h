#pragma once
// Reads the device's table of logical drives: a big-endian entry count, then 11 bytes per entry
// (drive number, type, tag, size in bytes as a big-endian 64-bit number).

#include <optional>
#include <vector>

#include "tool/devices/api/DriveEntry.h"
#include "tool/devices/api/ParameterT.h"
#include "tool/devices/api/QsApiT.h"
#include "tool/devices/api/ScsiCdb.h"

namespace api {

class QsGetLogicalTable final : public QsApiT<_QS_SCSI_CDB::_CDB16> {
public:
    static constexpr UINT entrySize = 11;

    explicit QsGetLogicalTable(BYTE numberOfEntries);

    void PrepareCommand() override;
    void ParseCdb() override;
    void ProcessResponse(const BYTE* data, UINT offset, UINT count) override;
    // The table as text, rebuilt from the entries read.
    const std::wstring& GetResponseText() override;

    std::vector<DriveEntry> GetEntries() const { return m_entries; }
    // The first entry with the tag, in table order.
    std::optional<DriveEntry> GetEntryByTag(int tag) const;

    property::ParameterT<unsigned char> m_numberOfEntries;

private:
    UINT m_count = 0;
    std::vector<DriveEntry> m_entries;
};

}  // namespace api
